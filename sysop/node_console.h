// tocsinet-console on the sysop's terminal: one node's door after another, as the PC's own
// screen and keyboard showed them.
//
// Owns: the console's loop: waiting for the node's door, drawing it and sending it every key
// but Ctrl-] (which ends the console), its last picture kept when it ends until the next
// door starts or a key, the waiting screen between doors, and choosing the node when none
// was given (the first door the console finds, then that node only).
// Does not own: the door's screen and keys on the terminal (attach_view.h), the links
// (room_link.h) or the sound (alarm_sound.h).
#pragma once

#include <string>

class AlarmSound;
namespace tocsinet { class OwnTerminal; }

// Runs until Ctrl-], a signal or the terminal's end; node: the node to show (empty: the
// first door found); folder: the room folder, or empty with the problem that the folder
// cannot be read yet. Answers the exit status.
int RunNodeConsole(tocsinet::OwnTerminal& console, std::string folder, const std::string& problem,
                   const std::string& node, AlarmSound& sound);
