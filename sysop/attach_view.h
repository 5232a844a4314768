// A door's screen on the sysop's own terminal: what tocsinet-sysop's attached node and
// tocsinet-console share.
//
// Owns: following the link to one node (its last picture kept for when its door ends, and
// why it cannot be shown: not trusted, or full), drawing that picture or a screen of the
// program's own lines, the one wait on the terminal's keys, the signals, the folder and the
// links, the alarm's sound for the doors' tones and states, and the terminal's own start
// and end for these programs.
// Does not own: the links (room_link.h), drawing on the terminal (host_own_terminal.h) or
// what a program does with its keys.
#pragma once

#include <cstdint>
#include <string>

#include "room/room_link.h"

class AlarmSound;
namespace tocsinet { class OwnTerminal; }

// Ctrl-] as the console's key parser gives it: the room's own key, never sent to a door.
constexpr uint8_t kRoomCommandCharacter = 0x1D;

enum class AttachedState { Live, Ended, Refused, Distrusted, OtherVersion };

// Keeps the node's picture while its door shows one; called after each read, before a
// scan may replace a link that has gone.
void KeepPicture(tocsinet::RoomWatch& watch, const std::string& node,
                 tocsinet::RoomNode& lastPicture);
// What the node's link is now; notice: the sysop's line for a node that cannot be shown
// (program: this program's name, for a door that speaks another version of the frames).
AttachedState LookAtNode(tocsinet::RoomWatch& watch, const std::string& node,
                         const std::string& program, std::string& notice);

// The picture, cell for cell, with its cursor, drawn now; a notice of the door's, when
// given, over its last row.
void ShowPicture(tocsinet::OwnTerminal& console, const tocsinet::RoomNode& picture,
                 const std::string& notice = {});
// Every cell blank in the plain colours (what the programs leave behind them).
void BlankCells(uint8_t* cells);
// text at row, centred, in attribute.
void PutCentred(uint8_t* cells, int row, const std::string& text, uint8_t attribute);

// The tones and alarms the doors send, sounded where the sysop is.
tocsinet::RoomEvents SoundEvents(AlarmSound& sound);

// Waits at most waitMs (-1: until something happens) for the terminal, a signal, the
// folder or a link (or a door held back by its rate may be read again), then reads the terminal's keys; a key was typed lately (lastKeyMs), so
// the wait is short enough to tell a lone ESC from the start of a sequence. A signal asking
// for a repaint is taken here. False once the terminal has gone. takeKeys false: the
// terminal's bytes are left for a shell relayed here (shell_view.h).
bool WaitOnRoom(tocsinet::OwnTerminal& console, tocsinet::RoomWatch& watch, int folderFd,
                long long waitMs, long long lastKeyMs, bool takeKeys = true);

// The program's own terminal taken as the screen (no door's settings are read: they are a
// door's); false when standard input and output are not a terminal. sound: TOCSINET_SOUND
// for the tones the doors send (bell when unset).
bool OpenOwnTerminal(tocsinet::OwnTerminal& terminal, std::string& sound);
