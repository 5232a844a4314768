// A door's shell relayed to this program's terminal: the sysop's Alt-J from an attached
// node runs the shell here, its bytes passed to the terminal as they are, the terminal's
// bytes and size sent back.
//
// Owns: following the shell's frames of the attached node, handing the terminal over to
// the shell's output (colours reset, cursor shown, the picture cleared) and taking it back,
// the typed bytes read raw while the shell runs, telling the door the window's size and
// type (at each attach and whenever it changes), and a door's notice for the sysop.
// Does not own: the loops (sysop_console.cpp, node_console.cpp), the links
// (room/room_link.h) or the drawing of cells (the terminal).
#pragma once

#include <cstdint>
#include <string>

#include "room/room_link.h"

namespace tocsinet { class OwnTerminal; }

class RelayedShell {
 public:
  // The shell's frames of node (the program's attached node, read at each frame) are taken
  // through events from now on.
  void Follow(tocsinet::RoomEvents& events, tocsinet::OwnTerminal& console,
              const std::string& node);
  bool Running() const { return running_; }
  // A key this program has sent to the attached door: only after an Alt-J does it take the
  // terminal over for a shell, so no door can write to the terminal unasked.
  void NoteKeySent(uint16_t key);
  // Once a turn, after the reads: the window's size told to an attached door that has not
  // heard it, a door's new notice kept, and the terminal taken back when the door has gone
  // in the middle of a shell.
  void Look(tocsinet::RoomWatch& watch, tocsinet::OwnTerminal& console);
  // While the shell runs, after the wait: what was typed, to the shell. False when the
  // terminal has gone.
  bool Forward(tocsinet::RoomWatch& watch, tocsinet::OwnTerminal& console);
  // The attached door's last notice while it is shown (a few seconds), else empty.
  std::string Notice() const;

 private:
  // The terminal's size to the door, when it has changed since it was last told.
  void TellWindowSize(tocsinet::RoomLink& link, tocsinet::OwnTerminal& console);

  void End(tocsinet::OwnTerminal& console);
  const std::string* node_ = nullptr;
  bool running_ = false;
  bool asked_ = false;  // an Alt-J sent, and no shell begun since
  int windowSentFd_ = -1;
  int sentRows_ = 0, sentColumns_ = 0;
  uint32_t noticesSeen_ = 0;
  std::string notice_;
  long long noticeUntilMs_ = 0;
};
