// The alert program's pauses and its end after a problem.
//
// Owns: the timed wait that a local key cuts short, and the one-line message, pause and
// exit that answer a file or command the program cannot use.
// Does not own: the kit's exit itself (doorkit/exit).
#pragma once

#include <string>

// Waits n seconds (18.2 ticks each, whole ticks) or until a key is pressed at the local
// keyboard; the key is taken. The caller's keys do not end it; a lost carrier ends the call.
void PauseSeconds(int seconds);

// Writes the line, pauses 2 seconds and ends through the kit's exit. The log gets the line
// and, when given, what the sysop can do about it (a path, a setting to change).
[[noreturn]] void EndWithProblem(const std::string& line, const std::string& forTheLog = "");
