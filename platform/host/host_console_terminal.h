// The console's terminal, as the console's files share it.
//
// Owns: the record of the terminal behind the console (the screen on it, whether it is a
// description shared with the shell, its lock, when its size was asked, the fault's copy of
// its modes and last picture, the lines shown as it opens).
// Does not own: the cells or the cursor (HostConsole itself), drawing and keys (terminal/).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_signals.h"
#include "terminal/terminal_display.h"

namespace tocsinet {

struct HostConsole::Impl {
  TerminalDisplay screen;  // modes, drawing and keys
  // The flags of a description shared with the shell that started the door, which had to
  // be made non-blocking; -1 when the descriptor is our own open of the device.
  int sharedFlags = -1;
  int lockFd = -1;  // the lock that keeps other doors off this terminal (console_lock.h)
  long long sizeCheckedMs = 0;  // when the terminal's size was last asked
  // The door's controlling terminal, whose resize sends SIGWINCH: 1 yes, 0 no, -1 not yet
  // asked (it is asked at the first sleep, not before the first byte).
  int resizeSignalled = -1;
  FaultRestoredTerminal fault;  // the saved modes and the last picture, for a fatal fault
  int watch = 0;                // the keys' source in the host's loop
  bool drawing = false;         // a frame is being written
  // Opened and not drawn yet: only a forced frame draws it, so the caller's line goes first.
  bool firstFrameHeld = false;
  // A line for the sysop shown on the terminal before the door's screen takes it (it is
  // there again when the door ends), unless standard error, the same terminal, has it.
  // Each with whether standard error has it.
  std::vector<std::pair<std::string, bool>> openingNotices;
};

}  // namespace tocsinet
