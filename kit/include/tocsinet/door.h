// What a door on Linux needs around the kit's own operations: the host machine made from the
// door's command line and settings, the kit's tables filled for the caller, the session
// started, and whole art files sent.
//
// A door's main, in order: InstallHostMachine, ReadDropFile, FillDoorKitTables (then change
// any text or setting), StartDoorSession, the door's own work through SendText, GetKey,
// ReadLine and the rest, and DoorExit at the end. A door that knows the caller better than
// the drop file does (from a file of the board's own) says so with DescribeCaller.
#pragma once

#include "doorkit/output/art_file.h"
#include "doorkit/startup/caller.h"
#include "doorkit/startup/door_session.h"

namespace tocsinet {

// Reads the door's command line as BBSes and sysops give it (`PROGRAM [-D PATH] [-N NODE]
// [PATH]`) and installs the host machine: the caller's line, the sysop's console, the clock,
// the speaker, the log and the sysop's room, each as its TOCSINET_* setting says. --help and
// --version print their text and end the process with status 0; any other option beginning
// with '-' prints the usage on standard error and ends it with status 2. After it, the kit's
// operations reach the real machine, and ReadDropFile reads the drop file the BBS named.
void InstallHostMachine(int argc, char** argv, const DoorIdentity& door);

}  // namespace tocsinet
