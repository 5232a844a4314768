// A door's session start: its names, the kit's tables filled for the caller, and the start.
//
// Owns: DoorIdentity, FillDoorKitTables and StartDoorSession: what every door does between
// reading the drop file and its own first words to the caller.
#pragma once

#include <string>
#include <vector>

#include "doorkit/state/kit_state.h"

namespace tocsinet {

// A setting a door reads itself (from the environment), for its --help beside the kit's.
struct DoorSetting {
  std::string name;   // e.g. "ONELINERS_WALL"
  std::string about;  // what it is, one line (a line end in it starts an indented next line)
};

// A door's names, for --version, --help, the status line's banner and the log.
struct DoorIdentity {
  std::string program;  // the command's name, as in "Usage: PROGRAM [-D PATH] ..."
  std::string title;    // the banner's first words on the sysop's status line
  std::string version;
  std::string about;    // --help's description: a few lines, each ending in a line end
  std::string build;    // --version's second line (a commit, a date); blank: no such line
  std::vector<DoorSetting> settings;  // --help lists these before the kit's own settings
  std::string manual;   // --help's "See ...": the door's manual page, e.g. "oneliners(1)"; blank: none
};

// The kit's tables as a door starts with them: every text the kit shows the caller and the
// sysop (chat, shell, the warnings and ends, the status line's banner with the door's title
// and the sysop's keys), the settings (status-line colours, the idle time-out, the time
// warnings, the hot keys), and the session's six fields (messages 30 to 35: name, location,
// speed, port, display mode, minutes left) from SessionInfo; the name is the one the caller
// goes by on the board where the drop file gives one (ShownCallerName). Call it after
// ReadDropFile; a door may change any entry before StartDoorSession.
void FillDoorKitTables(KitMessages& messages, KitSettings& settings, const DoorIdentity& door);

// Hands the session to the machine (the machine decides whether it is local: on a Linux host
// only when the sysop asks for it, never from a drop file that says local alone; the console
// opened, the caller's line chosen), writes the log's first line (the caller as messages 30
// and 31 name them, the drop file, the line) and what the sysop should change about the drop
// file, writes the caller's terminal mode and the multitasker into the
// banner (message 24) and starts the kit: the line opened, the clock started, the status line drawn on the sysop's
// console and both screens cleared. From here on the time limit, the carrier, the idle watch
// and the sysop's Alt keys work whenever the door sends or waits, and the sysop's room shows
// the caller.
void StartDoorSession(KitMessages& messages, const KitSettings& settings);

}  // namespace tocsinet
