// Pseudo-terminals for the tests: the caller's line or the sysop's console of a program the
// test runs, or a terminal a host part draws on.
//
// Owns: opening one (80 x 25 unless told, the master never blocking, the slave held open so
// the master sees no hang-up before the program has opened its end), closing its ends, and
// reading what the master has received up to a marker written behind it. Does not own: the
// programs on it or what they send (door_process.h, terminal_screen.h).
#pragma once

#include <string>

class Pty {
 public:
  Pty() = default;
  ~Pty() { Close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // raw: the slave's modes made raw first, as a BBS leaves a caller's line; otherwise they are
  // the system's cooked defaults.
  bool Open(bool raw = false, int rows = 25, int columns = 80);
  // The window is resized: the terminal's new size, and SIGWINCH to its foreground group.
  bool Resize(int rows, int columns);
  void CloseSlave();
  void CloseMaster();
  void Close();

  int master = -1;
  int slave = -1;    // the holder; the program opens path itself or gets a copy of this
  std::string path;  // the slave's
};

// What the master has received up to a marker written behind it through the slave's side
// (writeEnd): a pseudo-terminal hands data on asynchronously, so only the marker shows that
// everything before it has come through. Gives up after 5 seconds without data.
std::string ReadUntilMarker(int master, int writeEnd);
