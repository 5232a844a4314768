// A door that calls the kit out of order is told what to call first.
//
// Owns: gDoorProgram (the door's name for these messages) and RequireSession.
#pragma once

#include <string>

namespace tocsinet {

// The door's program name as InstallHostMachine was given it; empty before (and in a program
// that makes its machine itself).
extern std::string gDoorProgram;

// Ends the door, with a line naming it and the call it needs first, when the caller's
// session has not started: "DOOR: SendText was called before the session started; call
// ReadDropFile, FillDoorKitTables and StartDoorSession first". The line goes to the log,
// the sysop's console and standard error; the caller's line is not open yet.
void RequireSession(const char* call);

}  // namespace tocsinet
