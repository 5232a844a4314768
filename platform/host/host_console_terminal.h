// The console's terminal, as the three parts of the console share it.
//
// Owns: the record of the terminal behind the console (its saved modes, its type, its size,
// whether it may be written without blocking) and the few routines that talk to it.
// Does not own: the cells, the cursor or the keys (HostConsole itself).
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

struct HostConsole::Impl {
  termios saved{};        // the terminal's own modes, put back on every way out
  bool savedValid = false;
  bool raw = false;       // our modes are in force (not while a child runs)
  bool linuxConsole = false;  // TERM=linux: bright colours as bold, as the virtual console shows them
  bool nonBlocking = false;   // the descriptor is our own open of the device
  int rows = 25, columns = 80;  // what the terminal can show of the 80 x 25 cells
  int currentAttribute = -1;    // the attribute the terminal draws with now, -1 unknown
  long long stalledUntilMs = 0; // a terminal that took no frame gets a rest before the next
  int remembered = -1;          // the saved modes, kept for a fatal fault
};

// The keyboard buffer holds what the BIOS buffer holds; more keys wait in the terminal.
constexpr size_t kConsoleKeyBufferSize = 15;

// Writes all of bytes to the console's terminal, waiting a little for a slow terminal;
// false when the terminal cannot take them (gone, or stuck).
bool WriteToTerminal(int fd, const std::string& bytes);
