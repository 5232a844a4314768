// A sysop's program's own terminal as the PC's 80 x 25 screen and keyboard: what
// tocsinet-sysop, tocsinet-console and tocsinet-view draw on, with no door's machine, no
// door's settings and no caller's line behind it.
//
// Owns: the terminal on standard input and output taken as the screen (terminal/), the
// cells and cursor drawn on it, its keys, its size asked again now and then for a terminal
// that sends no SIGWINCH, the signals' flags (SIGTERM, SIGHUP, SIGWINCH: host_signals.h),
// and its modes and last picture put back on every way out, a fatal fault included.
// Does not own: what is drawn, what the keys mean, or waiting (the program's loop polls
// InputFd and SignalWakeFd).
#pragma once

#include <cstdint>

#include "platform/host/host_signals.h"
#include "platform/machine.h"
#include "terminal/terminal_open.h"
#include "terminal/terminal_display.h"

namespace tocsinet {

class OwnTerminal {
 public:
  OwnTerminal();
  ~OwnTerminal() { Close(); }
  OwnTerminal(const OwnTerminal&) = delete;
  OwnTerminal& operator=(const OwnTerminal&) = delete;

  // Takes the terminal on standard input and output; false when they are not one terminal.
  bool Open();
  // Draws what is pending, then gives the terminal back as it was, the last picture left on
  // it. Safe to call twice.
  void Close();
  // The descriptor to poll for keys; -1 once the terminal has hung up (or before Open).
  int InputFd() const { return opened_.fd; }

  uint8_t* Memory() { return cells_; }
  // A cursor off the screen (-1) is hidden.
  void SetCursor(int row, int column);
  // The cells changed: drawn now unless a frame went out a moment ago.
  void Changed() { Flush(false); }
  // Draws what changed (force: even right after another frame).
  void Flush(bool force);
  // Asks the terminal for its size and paints every cell at the next Flush.
  void Invalidate();
  // The terminal took no frame and has not shown room since: the program's wait asks for
  // room on InputFd (POLLOUT) and says when it came (TerminalHasRoom); the next Flush after
  // RetryInMs draws the whole picture.
  bool AwaitsRoom() const { return screen_.Renderer().AwaitsRoom(); }
  void TerminalHasRoom() { screen_.Renderer().NoteTerminalHasRoom(); }
  long long RetryInMs() const { return screen_.Renderer().RetryInMs(); }

  // Reads what the terminal has sent into keys; a hung-up terminal is let go.
  void PollInput();
  bool TakeKey(uint16_t& key);

 private:
  OpenedTerminal opened_;
  TerminalDisplay screen_;
  FaultRestoredTerminal fault_;
  uint8_t cells_[kScreenBytes];
  int cursorRow_ = 0, cursorColumn_ = 0;
  long long sizeCheckedMs_ = 0;
};

}  // namespace tocsinet
