// A program of the build on a pseudo-terminal that is its controlling terminal, as in a
// sysop's window, its screen read by the tests' terminal emulator: for the sysop's programs
// (the table, a node attached, the console).
//
// Owns: tocsinet-sysop's launch over a room, the terminal, starting the program on it, what its screen shows, the keys typed
// there, its bells and the terminal's modes. Does not own: running the program
// (door_process.h) or reading its cells (terminal_screen.h).
#pragma once

#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_screen.h"

// tocsinet-sysop of this build with args, in folder, over room, with the settings given.
ProgramLaunch SysopLaunch(const std::string& folder, const std::string& room, const std::vector<std::string>& args,
                          const std::vector<std::string>& settings = {});

struct ProgramOnTerminal {
  Pty terminal;
  TerminalScreen screen;
  ProgramRun run;
  int out = -1;  // the stream of what it draws

  // Starts launch with the terminal (80 x 25, cooked) as its standard input and output and
  // its controlling terminal.
  bool Start(ProgramLaunch launch);
  // Whether a row of the screen holds text now.
  bool ShowsNow(const std::string& text) const;
  // Pumps until a row holds text; false after seconds.
  bool Shows(const std::string& text, double seconds = 60);
  // Types the keys there; a fatal failure unless every byte was written.
  void Type(const std::string& keys);
  // How many BELs it has drawn.
  long Bells() const;
  // Whether the terminal is in its cooked modes (line editing and echo).
  bool Cooked() const;
};
