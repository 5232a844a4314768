// The PC's screen and keyboard on one terminal: the part the door's console and the sysop's
// own programs share.
//
// Owns: taking a terminal for the screen (its modes saved; raw modes, the alternate screen,
// autowrap off and the cursor hidden while it is the screen's) and giving it back (its modes,
// plain colours, the cursor, the main screen, the last picture left on it), drawing cells and
// cursor fitted to its size (terminal_renderer.h), reading what it sends into PC keys
// (terminal_keys.h), and noticing that it has hung up.
// Does not own: the descriptor (its owner opens and closes it), the cells, signals, a fatal
// fault's clean-up (the owner keeps LeaveText for it), or which terminal it is.
//
// Use:
//   TerminalDisplay screen;
//   screen.Take(fd, term is "linux");  // modes saved, nothing changed yet
//   screen.Enter();                    // raw modes, the screen's own screen
//   screen.Draw(cells, row, column, true);
//   while (screen.ReadKeys(now)) ... screen.Keys().Keys() ...
//   screen.GiveBack(cells);            // the terminal as it was, the last picture on it
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

#include "terminal/terminal_keys.h"
#include "terminal/terminal_renderer.h"

namespace tocsinet {

class TerminalDisplay {
 public:
  // Saves fd's modes, for giving them back whatever happens later; fd is not changed yet.
  // linuxConsole: the Linux virtual console, which shows bright colours as bold and has no
  // alternate screen. False when fd is no terminal (nothing is taken then).
  bool Take(int fd, bool linuxConsole);
  // The screen's modes now, and the screen's own picture, which the next Draw brings up
  // with every cell painted. The descriptor is made non-blocking, so a stuck terminal never
  // holds the program up. The modes saved at Take stay the ones given back: a child that
  // left raw modes behind must not leave them to the shell.
  void Enter();
  // For a child program on the terminal: its own modes back, plain colours, the cursor and
  // autowrap, the picture left where it is. Enter takes it again.
  void Suspend();
  // The terminal as it was at Take, with the last picture on its normal screen. Safe to
  // call twice; the descriptor stays open.
  void GiveBack(const uint8_t* cells);
  // The terminal has gone (hung up): nothing more is written to it or given back.
  void Forget();

  bool Taken() const { return fd_ >= 0; }
  // Raw and showing the screen (between Enter and Suspend or GiveBack).
  bool Entered() const { return entered_; }
  int Fd() const { return fd_; }
  // The modes Take found (tcgetattr answered), which GiveBack puts back.
  bool HasSavedModes() const { return savedValid_; }
  const termios& SavedModes() const { return saved_; }
  bool LinuxConsole() const { return linuxConsole_; }

  // What GiveBack writes: the leave sequence and the last picture, for a fatal fault too.
  std::string LeaveText(const uint8_t* cells) const;

  // The cells and cursor drawn (ConsoleRenderer::Draw); nothing while not entered.
  ConsoleRenderer::DrawResult Draw(const uint8_t* cells, int cursorRow, int cursorColumn, bool force,
                                   const std::function<void()>& madeFrame = {});
  // Asks the terminal for its size and paints every cell at the next Draw.
  void Invalidate();
  ConsoleRenderer& Renderer() { return renderer_; }
  const ConsoleRenderer& Renderer() const { return renderer_; }

  // Reads what the terminal has sent, as many bytes as the key buffer has room for, into
  // keys. False once the terminal has hung up (then Forget has been done).
  bool ReadKeys(long long nowMs);
  TerminalKeys& Keys() { return keys_; }
  const TerminalKeys& Keys() const { return keys_; }

 private:
  int fd_ = -1;
  bool linuxConsole_ = false;
  termios saved_{};
  bool savedValid_ = false;
  bool entered_ = false;
  // Entered, and the alternate screen not asked for yet: it leads the next frame.
  bool enterSequenceDue_ = false;
  ConsoleRenderer renderer_;
  TerminalKeys keys_;
};

}  // namespace tocsinet
