// One kind of caller's line (stdio, an inherited socket, a connection the door dials, a
// serial device) behind one interface, which the line's driver (host_line) runs every kind
// through.
//
// Owns: the interface (open, the streams the caller's bytes are read from and written to,
// hanging up and raising DTR again, a modem's carrier, what the line is before it opens),
// and choosing the unit for a setting. A new kind is one file (line_kind_*.cpp), its entry
// in MakeLineKind and its tests.
// Does not own: the waits (the line's driver and the event loop), the receive buffer,
// telnet, the character set or the carrier watch's modes (host_line).
#pragma once

#include <memory>
#include <string>

#include "platform/descriptors.h"
#include "platform/host/line_setting.h"
#include "platform/host/line_stream.h"

namespace tocsinet {

// The descriptors that carry a line: one stream both ways (a socket, a serial device) or
// standard input and output; what they are, for "is standard error the caller's screen".
struct LineStreams {
  LineStream in;
  LineStream out;  // unused when one descriptor carries both directions
  bool oneStream = false;
  StreamIdentity inIdentity, outIdentity;

  LineStream& Out() { return oneStream ? in : out; }
};

class LineKindUnit {
 public:
  virtual ~LineKindUnit() = default;

  // Opens the line into streams. handshake: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both. False,
  // with the sysop's one line in problem, when it cannot be opened.
  virtual bool Open(LineStreams& streams, int handshake, std::string& problem) = 0;
  // Puts back what Open changed (a terminal's modes); the streams are released after it.
  virtual void Close(LineStreams& streams) { (void)streams; }
  // Lowers (on false) or raises DTR. Answers true when that hung the line up for good: a
  // line without a modem has no DTR to raise again, so its hang-up is its end.
  virtual bool SetDtr(LineStreams& streams, bool on) = 0;

  // A modem is behind the line: its DCD is looked at now and then, and while the door holds
  // its DTR low a hang-up is under way, so an ending door waits for it.
  virtual bool HasModem() const { return false; }
  // The modem's DCD: 1 present, 0 dropped, -1 nothing to watch.
  virtual int CarrierDetect(const LineStreams& streams) const {
    (void)streams;
    return -1;
  }
  // CR LF and CR NUL from the caller arrive as one CR (a terminal's Enter); a serial line
  // delivers its bytes exactly as they come.
  virtual bool JoinsCrPairs() const { return true; }

  // The descriptors the line will read and write, known before it opens (-1 when it opens
  // its own), so that the console keeps off them and standard error stays quiet.
  virtual int InFdBeforeOpen() const { return -1; }
  virtual int OutFdBeforeOpen() const { return -1; }
};

// The unit for a line setting (an unusable one included: its open says what is wrong).
std::unique_ptr<LineKindUnit> MakeLineKind(const LineSetting& setting);

// The units, one file each.
std::unique_ptr<LineKindUnit> MakeStdioLine();
std::unique_ptr<LineKindUnit> MakeSocketLine(const LineSetting& setting);
std::unique_ptr<LineKindUnit> MakeDialledLine(const LineSetting& setting);
std::unique_ptr<LineKindUnit> MakeTtyLine(const LineSetting& setting);

// What the socket lines share (line_kind_socket.cpp): one socket both ways, and a hang-up
// that shuts it down.
void UseSocket(LineStreams& streams, int fd);
bool HangUpSocket(LineStreams& streams, bool on);

}  // namespace tocsinet
