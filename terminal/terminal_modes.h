// Terminal modes as the console and the caller's line both need them.
//
// Owns: the one raw-mode builder (no echo, no line editing, no signals from the keyboard,
// no CR to LF, no output processing, every byte passed whole), the one guard that keeps
// SIGTTOU from stopping a door that changes a terminal from the background, and setting a
// terminal's modes under that guard.
// Does not own: which terminals get raw mode or when (host_console, line_terminal), or the
// modes kept for a fatal fault (host_signals).
#pragma once

#include <signal.h>
#include <termios.h>

namespace tocsinet {

// What a raw terminal keeps of its own settings besides the common raw modes.
struct RawModeChoice {
  bool xonXoff = false;         // ^S and ^Q still stop and start output (handshake 1)
  bool setHardwareFlow = false; // RTS/CTS is set or cleared here (a serial device)...
  bool rtsCts = false;          // ...to this (handshake 2)
  bool eightBits = false;       // force 8 data bits, no parity (a serial line keeps its format)
};

termios BuildRawModes(const termios& saved, const RawModeChoice& choice);

// While one of these lives, the calling thread may change its terminal's modes or
// foreground group from the background: the kernel lets a process that blocks SIGTTOU
// do so instead of stopping it. Async-signal-safe (a child between fork and exec may use
// one).
class TerminalStopGuard {
 public:
  TerminalStopGuard();
  ~TerminalStopGuard();
  TerminalStopGuard(const TerminalStopGuard&) = delete;
  TerminalStopGuard& operator=(const TerminalStopGuard&) = delete;

 private:
  sigset_t previous_{};
};

// tcsetattr(TCSANOW) under the guard, again after an interrupting signal; answers its
// result (0 on success).
int SetTerminalModes(int fd, const termios& modes);

}  // namespace tocsinet
