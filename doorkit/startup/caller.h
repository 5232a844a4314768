// The caller as a door names them to the sysop: on the status line, in the log and in the
// sysop's room.
//
// Owns: the name a session starts with (the handle where the board writes one), the log's
// words for a caller, and DescribeCaller, by which a door names the caller as it knows them.
// Does not own: what the drop file says (doorkit/dropfile), the status line's drawing
// (doorkit/timing) or how the room is told (the machine).
#pragma once

#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// A caller for the log: the name, the drop file's caller name beside it where the two differ
// (beyond the case of letters), the level and the location, each "(not given)" when empty.
std::string CallerLogText(const std::string& name, const std::string& securityLevel, const std::string& location);

}  // namespace tocsinet
