// Child programs on the host: the command interpreter (COMSPEC, else SHELL, else /bin/sh)
// run with -c, or on its own for an interactive shell, on the console's terminal (or
// /dev/null without one), never on the caller's line, inheriting none of its descriptors.
#pragma once

#include <string>

class HostConsole;
class HostLine;

// Answers the exit status, or -1 when the interpreter could not be started.
int RunHostCommand(const std::string& commandLine, HostConsole& console, HostLine& line);
