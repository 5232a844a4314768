// tocsinet-sysop on the sysop's terminal: the room's table, and a node attached.
//
// Owns: the program's loop (the links, the terminal's keys and the signals in one wait),
// switching between the table and a node's screen, the keys sent to an attached door
// (every key but Ctrl-], which comes back to the table), the last picture of a door that
// ended kept until a key, and the alarm's sound when a node's alarm starts.
// Does not own: drawing and keys on the terminal (the host's console), the table's layout
// (room_table.h), the links (room_link.h) or the sound (alarm_sound.h).
#pragma once

#include <string>

namespace tocsinet { class OwnTerminal; }
class AlarmSound;

// Runs until the sysop quits the table or the program is ended; attachNode: the node to
// attach to at once (empty: the table). Answers the exit status.
int RunSysopConsole(tocsinet::OwnTerminal& console, const std::string& folder,
                    const std::string& attachNode, AlarmSound& sound);
