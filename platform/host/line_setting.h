// Which line TOCSINET_LINE names.
//
// Owns: reading the setting's text (stdio, socket:FD, telnet:FD, socket, telnet, tty:PATH)
// into a plain record, and the message for a setting that names no usable line.
// Does not own: opening anything (host_line does that).
#pragma once

#include <string>

enum class LineKind { Stdio, Socket, Telnet, Tty, Unusable };

struct LineSetting {
  LineKind kind = LineKind::Stdio;
  int fd = -1;          // Socket and Telnet: the descriptor (the drop file's when none is named)
  std::string path;     // Tty: the device
  std::string problem;  // Unusable: what is wrong, for the sysop
};

// dropFileHandle: the caller's socket named by the drop file, or -1.
LineSetting ParseLineSetting(const std::string& setting, int dropFileHandle);
