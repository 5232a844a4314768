// Which line TOCSINET_LINE names, and in which character set the caller's terminal speaks.
//
// Owns: reading the setting's text (local, stdio, socket:FD, telnet:FD, socket, telnet,
// tty:PATH, connect:HOST:PORT, unix:PATH, connect+telnet:HOST:PORT, unix+telnet:PATH; the
// words in any case) into a plain record, once, when the door starts; whether a session is
// local (only when the sysop asks for one); the check that a descriptor it
// names is a connected socket the door inherited; choosing the line a remote session uses
// (the drop file's socket filled in, the default for a setting that cannot be used); the
// TOCSINET_CALLER_CHARSET text; and the one-line message for a setting that cannot be used.
// Does not own: opening anything (host_line does that).
#pragma once

#include <string>

#include "platform/host/line_charset.h"

namespace tocsinet {

enum class LineKind { Stdio, Socket, Tty, Connect, Unix, Unusable };

struct LineSetting {
  LineKind kind = LineKind::Stdio;
  bool telnet = false;    // the stream speaks telnet (telnet, connect+telnet, unix+telnet)
  bool given = false;     // TOCSINET_LINE was set: it wins over a drop file that says local
  bool local = false;     // TOCSINET_LINE=local: a local session whatever the drop file says
  int fd = -1;            // Socket: the descriptor; -1 for the drop file's socket
  std::string path;       // Tty: the device; Unix: the socket's path
  std::string host;       // Connect: where the BBS listens
  std::string port;
  std::string problem;    // Unusable: what is wrong, naming the setting and its value
};

// The setting's text as given (empty: not set). socket:FD and telnet:FD must name a
// connected socket the door inherited; call this before the door opens descriptors of its
// own, so that a number cannot land on one of them.
LineSetting ParseLineSetting(const std::string& text);

// Whether a session is local, and why (for the log's start line). A local session makes the
// terminal on standard input and output the sysop's console, so it is only for a sysop who
// asks for one: TOCSINET_LINE=local, or no drop file at all (the sysop trying the door at a
// terminal). A drop file that says local (port 0, DOOR32.SYS comm type 0) does not ask: the
// BBSes write it for a door on standard I/O, whose terminal is the caller's.
struct SessionChoice {
  bool local = false;
  std::string why;
};
SessionChoice ChooseSession(const LineSetting& setting, bool dropFileRead, bool dropFileSaysLocal);

// The line of a remote session: the drop file's socket (-1: none) for socket and telnet
// without a number, and for an unset setting; stdio otherwise. A setting that cannot be
// used gives the default, and problem says so in one line (else it is emptied).
LineSetting ChooseLine(const LineSetting& setting, int dropFileHandle, std::string& problem);

// The line as the log and messages name it: "stdio", "telnet:4", "connect:127.0.0.1:2323".
std::string DescribeLine(const LineSetting& line);

// TOCSINET_CALLER_CHARSET (empty: not set, cp437): cp437 or utf8 for both ways, or each way
// named, keys=CHARSET and output=CHARSET joined by a comma (a way not named is cp437). A
// value that cannot be used gives cp437 both ways, and problem says so in one line (else it
// is emptied).
CallerCharset ParseCallerCharset(const std::string& text, std::string& problem);

}  // namespace tocsinet
