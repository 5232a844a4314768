// The console's terminal, as the three parts of the console share it.
//
// Owns: the record of the terminal behind the console (its saved modes, its type, its size,
// whether it may be written without blocking) and the few routines that talk to it.
// Does not own: the cells, the cursor or the keys (HostConsole itself).
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_console_renderer.h"

struct HostConsole::Impl {
  termios saved{};        // the terminal's own modes, put back on every way out
  bool savedValid = false;
  bool raw = false;       // our modes are in force (not while a child runs)
  // TERM=linux: the virtual console, with no alternate screen in its terminal description.
  bool linuxConsole = false;
  // The flags of a description shared with the shell that started the door, which had to
  // be made non-blocking; -1 when the descriptor is our own open of the device.
  int sharedFlags = -1;
  int lockFd = -1;  // the lock that keeps other doors off this terminal (console_lock.h)
  ConsoleRenderer renderer;      // what the terminal shows of the cells
  long long sizeCheckedMs = 0;  // when the terminal's size was last asked
  // The door's controlling terminal, whose resize sends SIGWINCH: 1 yes, 0 no, -1 not yet
  // asked (it is asked at the first sleep, not before the first byte).
  int resizeSignalled = -1;
  int remembered = -1;          // the saved modes, kept for a fatal fault
  // The leave text a fatal fault writes, the last picture in it: two, so that the one the
  // fault handler may be reading is never the one being rewritten.
  std::array<std::vector<char>, 2> faultLeave;
  int faultLeaveShown = 0;
  // A line for the sysop shown on the terminal before the door's screen takes it (it is
  // there again when the door ends), unless standard error, the same terminal, has it.
  // Each with whether standard error has it.
  std::vector<std::pair<std::string, bool>> openingNotices;
};

// The keyboard buffer holds what the BIOS buffer holds; more keys wait in the terminal.
constexpr size_t kConsoleKeyBufferSize = 15;
