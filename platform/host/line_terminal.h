// The terminal side of the caller's line: raw mode and its restoring, the handshake, DCD
// and DTR.
//
// Owns: saving a terminal's modes, putting it in raw mode for the session (no echo, no line
// editing, no CR to LF, no ^C, ^S or ^Q handling unless XON/XOFF is the handshake, every byte
// passed whole), RTS/CTS and XON/XOFF through termios, reading DCD and setting DTR, and
// putting the saved modes back.
// Does not own: the descriptor's reads and writes (line_stream).
#pragma once

#include <termios.h>

namespace tocsinet {

class LineTerminal {
 public:
  LineTerminal() = default;
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;
  ~LineTerminal() { Restore(); }

  // Saves fd's modes and puts it in raw mode. handshake: 0 none, 1 XON/XOFF, 2 RTS/CTS,
  // 3 both; setHardwareFlow: whether RTS/CTS is set or cleared here (a serial device) or
  // left alone (the door's own terminal). Speed, character size and parity stay as set.
  // Answers false (and changes nothing) when fd is not a terminal.
  bool MakeRaw(int fd, int handshake, bool setHardwareFlow);
  // Puts the saved modes back. Safe to call twice.
  void Restore();
  bool Raw() const { return fd_ >= 0; }

  // DCD, when the device reports it and its modes ask for it (CLOCAL clear): answers 1 for
  // present, 0 for dropped, -1 when the line has no carrier to watch (a pseudo-terminal, or
  // CLOCAL set).
  static int CarrierDetect(int fd);
  // Raises or lowers DTR; a device without modem lines ignores it.
  static void SetDtr(int fd, bool on);

 private:
  int fd_ = -1;
  termios saved_{};
  int remembered_ = -1;  // the modes kept for a fatal fault
};

}  // namespace tocsinet
