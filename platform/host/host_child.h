// Child programs on the host: the command interpreter (COMSPEC, else SHELL, else /bin/sh)
// run with -c, or on its own for an interactive shell, on the console's terminal (or
// /dev/null without one, or a pseudo-terminal relayed to a room client), never on the
// caller's line, inheriting none of its descriptors.
#pragma once

#include <functional>
#include <string>

namespace tocsinet {

class HostConsole;
class HostLine;

// Where a child runs when not on the console's terminal, and how its wait learns that it is gone.
struct ChildRun {
  // A terminal of the child's own instead of the console's (a relayed shell's
  // pseudo-terminal), and the TERM that describes it; -1: the console's.
  int terminal = -1;
  std::string term;
  // Called once the child has its own open of terminal.
  std::function<void()> started;
  // True once the child's terminal has gone (its client left): the child is told to end.
  std::function<bool()> terminalGone;
};

// Answers the exit status, or -1 when the interpreter could not be started.
int RunHostCommand(const std::string& commandLine, HostConsole& console, HostLine& line, const ChildRun& run = {});

}  // namespace tocsinet
