// What tocsinet-sysop and tocsinet-console share around their loops: both read the room,
// both draw on the terminal they were started on and sound the doors' alarms there.
//
// Owns: the program's failure line on standard error, --help (the usage and the room folder
// that would be read here) and --version, and a run of a loop on the program's own terminal
// with the sound its setting names, the terminal put back however the loop ends. Does not
// own: each program's arguments or loop (sysop_console.h, node_console.h).
#pragma once

#include <functional>
#include <string>

#include "platform/host/host_own_terminal.h"
#include "sysop/alarm_sound.h"

struct RoomProgram {
  const char* name;   // as its messages begin
  const char* usage;  // the whole of --help but the folder's line
};

// Says "NAME: message" on standard error; answers status.
int Fail(const RoomProgram& program, const std::string& message, int status);

// A word of the command line as it may be shown: no control byte of it reaches the terminal.
std::string ShownWord(const std::string& word);

// Answers --help or -h (the usage, then the room folder here or why none is usable) and
// --version on standard output; false for any other word.
bool AnsweredHelpOrVersion(const RoomProgram& program, const std::string& arg);

// Runs loop on the program's own terminal, with the alarm's sound configured for it, and
// answers its status; when standard input and output are not a terminal, fails with
// notATerminal (status 1).
int RunOnOwnTerminal(const RoomProgram& program, const std::string& notATerminal,
                     const std::function<int(tocsinet::OwnTerminal&, AlarmSound&)>& loop);
