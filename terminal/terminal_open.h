// The terminal a program was started on, opened for the screen.
//
// Owns: finding the terminal behind standard input and output (the same terminal on both,
// or none), an open of its own so the non-blocking flag never reaches the shell that
// started the program, the shared description as the last way (its flags noted to be put
// back), the terminal's type, and closing it again.
// Does not own: the terminal's modes or what is drawn (terminal_display.h).
#pragma once

#include <string>

namespace tocsinet {

struct OpenedTerminal {
  int fd = -1;
  // The flags of a description shared with the shell that started the program, which has
  // to be made non-blocking; -1 when the descriptor is an open of our own.
  int sharedFlags = -1;
  // The terminal's name, for a lock on it; empty for the shared description.
  std::string devicePath;
  std::string term;  // TERM
};

// The terminal on standard input and output; fd -1 when they are not one terminal.
OpenedTerminal OpenStandardTerminal();
// TERM names the Linux virtual console, which draws bright colours as bold and has no
// alternate screen.
bool IsLinuxConsole(const std::string& term);
// Puts the shared description's flags back (when they were changed); the descriptor stays.
void GiveBackSharedFlags(const OpenedTerminal& terminal);
// GiveBackSharedFlags, then the descriptor closed.
void CloseOpenedTerminal(OpenedTerminal& terminal);

}  // namespace tocsinet
