// What a log line may hold: text that reads as itself wherever the log is shown (journalctl,
// a pager, a terminal), one line, no terminal sequence.
//
// Owns: turning an event's bytes into UTF-8 text for the log: the door's own code page 437
// bytes (a caller's name and location, as the local screen shows them) as their glyphs, the
// host's own text (settings, paths) kept where it is valid UTF-8; control characters, C1
// controls, line and paragraph separators and direction overrides shown as '?'.
// Does not own: where the line goes (host_log.h).
#pragma once

#include <string>

namespace tocsinet {

// An event of the kit or the program, in code page 437: bytes 128 to 255 become their glyphs,
// except where they form valid UTF-8 (a sysop's path, a name a UTF-8 BBS wrote), kept as it is.
std::string Cp437TextForLog(const std::string& event);

// An event of the host's own, in the host's text (UTF-8): a byte that is not part of valid
// UTF-8 becomes '?'.
std::string HostTextForLog(const std::string& event);

}  // namespace tocsinet
