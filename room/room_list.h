// tocsinet-sysop --list: the room once, for scripts.
//
// Owns: the header line, one tab-separated line per door (LEFT in minutes, SINCE as the
// local time the session began), and how long a door may take to answer.
// Does not own: finding the folder (room_folder.h) or the links (room_link.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "room/room_link.h"

namespace tocsinet {

constexpr const char kRoomListHeader[] = "NODE\tCALLER\tLEVEL\tLOCATION\tSTATE\tLEFT\tSINCE";

// Prints the room in folder to out, and why each door not trusted is not to standard error;
// answers the exit status (0).
int ListRoom(const std::string& folder, std::FILE* out);

// A door's text (code page 437 bytes) as the sysop's terminal shows it: each byte its
// glyph in UTF-8, so no byte of a caller's name can act on the terminal or break a line.
std::string ShownText(const std::string& bytes);
// A time as the local HH:MM:SS.
std::string ClockText(int64_t unixSeconds);
// The state column: the door's state, "ended" or "gone" for a node whose door has gone
// (after its greeting or before), "untrusted" for a door this user does not trust.
std::string StateText(const RoomLink& link);

}  // namespace tocsinet
