// The sysop's console on the host: the 80 x 25 cells drawn on a terminal, and the
// terminal's keys turned into PC keys.
//
// Owns: TOCSINET_CONSOLE (auto, a path, none), one door to a terminal, the cells and the
// cursor, the BIOS keyboard buffer with its Alt flag, the terminal's modes put back on a
// fatal fault, and handing the terminal to a child program and taking it back.
// Does not own: drawing, the key parser and the modes themselves (terminal/: the screen the
// sysop's programs use too), what the kit draws (it writes screen memory) or the caller's
// line.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tocsinet {

class HostConsole {
 public:
  HostConsole();
  ~HostConsole();
  // One owner of the terminal: a copy would restore and close it twice. A console moved
  // from is closed and may only be destroyed or assigned.
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;
  HostConsole(HostConsole&& other) noexcept;
  HostConsole& operator=(HostConsole&& other) noexcept;

  // Chooses and opens the console. localSession: the sysop asked for a session with no
  // caller's line, so "auto" may use the door's own terminal. lineFds: descriptors of the
  // caller's line, which are never taken as the console. claimTerminal: a door's console,
  // which no other door may drive at the same time (a terminal another door holds is
  // refused); the sysop's own programs, which may run in a door's shell on the terminal it
  // drives, claim nothing.
  void Open(bool localSession, int lineInFd, int lineOutFd, bool claimTerminal = false);
  // Lines for the sysop that the console shows before the door's screen, when it opens.
  // onStandardError: they were written there already, so a console on the same terminal
  // does not show them twice.
  void ShowOnOpening(const std::string& lines, bool onStandardError);
  // Restores the terminal (modes, colours, cursor, main screen) and leaves the last picture
  // on it, as the PC's screen kept it when the program ended. Safe to call twice.
  void Close();
  bool Present() const { return fd_ >= 0; }
  // The descriptor to poll for keys, or -1.
  int InputFd() const { return fd_; }

  uint8_t* Memory() { return cells_; }
  void SetCursor(int row, int column);
  // Cells changed: redraw soon, coalesced.
  void Changed();
  // Redraws what changed now (force: even if the last redraw was very recent).
  void Flush(bool force);
  // Forgets what the terminal shows, so the next flush paints every cell (at the terminal's
  // size, asked anew).
  void Invalidate();

  // Reads what the terminal has sent and turns it into keys. The host's loop calls it when
  // the terminal has something; a program with a wait of its own calls it after that wait.
  void PollInput();
  bool PeekKey(uint16_t& key);
  bool TakeKey(uint16_t& key);
  uint8_t ShiftFlags() const;

  // Around a child program on the console's terminal: the terminal's own modes back while
  // it runs, and a full repaint afterwards.
  void SuspendForChild();
  void ResumeAfterChild();

  // Turns terminal input bytes into BIOS keys (exposed for tests). now: milliseconds, so a
  // lone ESC can be told from the start of a sequence.
  void FeedInput(const std::string& bytes, long long nowMs);
  // A lone ESC waiting longer than the sequence timeout becomes the ESC key.
  void ExpirePendingEscape(long long nowMs);
  bool EscapePending() const;
  // Milliseconds until the console has something to do of its own (a lone ESC to turn into
  // the key, a stalled terminal's redraw), or -1 when it has nothing: how long a sleep may
  // last for the console's sake.
  long long WakeInMs() const;
  std::deque<uint16_t>& Keys();
  // A key typed elsewhere for this keyboard (a sysop attached through the room), taken
  // exactly as if typed here; false when the buffer is full and the key must wait.
  bool QueueKey(uint16_t key);

 private:
  // What restores the terminal's screen at the end, with the last picture.
  std::string LeaveText() const;
  // Makes the terminal's keys one of the host loop's sources.
  void JoinLoop();
  // The lines ShowOnOpening kept, written once (at the first frame, or the close before one).
  void WriteOpeningNotices();
  // Puts back the flags of a description shared with the shell, when they were changed.
  void GiveBackSharedFlags();

  int fd_ = -1;
  bool ownsFd_ = false;
  uint8_t cells_[4000];
  int cursorRow_ = 0, cursorColumn_ = 0;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tocsinet
