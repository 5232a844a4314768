// The caller as a door names them to the sysop: on the status line, in the log and in the
// sysop's room.
//
// Owns: the name a session starts with (the handle where the board writes one), the log's
// words for a caller, and DescribeCaller, by which a door names the caller as it knows them.
// Does not own: what the drop file says (doorkit/dropfile), the status line's drawing
// (doorkit/timing) or how the room is told (the machine).
#pragma once

#include <string>

namespace tocsinet {

// The name the status line, the log and the room give the caller until the door says
// otherwise: the name the caller goes by on the board where the drop file gives one (DOOR.SYS
// line 36, DOOR32.SYS line 7, CHAIN.TXT line 2: what boards show their callers by, and what a
// board's own DORINFO1.DEF holds when it allows aliases), else the drop file's caller name.
std::string ShownCallerName();

// A caller for the log: the name, the drop file's caller name beside it where the two differ
// (beyond the case of letters), the level and the location, each "(not given)" when empty.
std::string CallerLogText(const std::string& name, const std::string& securityLevel, const std::string& location);

// Names the caller as the door shows and knows them (from a file of the board's own, say),
// once the session has started: the status line's name field shows name from now on
// (redrawn at once), the log gets a line "caller: ..." with the drop file's name beside it
// where they differ, and the sysop's room shows the name, level and location. Before
// StartDoorSession it does nothing: a door changes messages 30 and 31 of its tables instead.
void DescribeCaller(const std::string& name, const std::string& securityLevel, const std::string& location);

}  // namespace tocsinet
