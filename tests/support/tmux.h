// A program in a tmux window of exactly 80 x 25, on a tmux server of its own, read
// back cell row by cell row and typed at with tmux's own key names.
//
// Owns: the server (its socket name, its configuration: no status line, the window kept
// when its program ends), starting one command in it, keys, the pane's text and title.
// tmux is run as the test runs its programs, so its server holds none of the test's
// descriptors (a caller's line kept open there would never hang up).
#pragma once

#include <string>
#include <vector>

#include "tests/support/door_process.h"

class TmuxWindow {
 public:
  // folder: where the server's configuration goes and its commands start.
  explicit TmuxWindow(const std::string& folder);
  ~TmuxWindow();
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;
  // Starts command (a shell command line) in the window.
  bool StartCommand(const std::string& command);
  CapturedRun Run(const std::vector<std::string>& command) const;
  // Keys by tmux's names, separated by blanks ("Escape c", "C-]").
  void Keys(const std::string& keys) const;
  void Literal(const std::string& text) const;
  // The pane's rows, trailing blanks dropped.
  std::vector<std::string> Pane() const;
  std::string PaneText() const;
  bool PaneShows(const std::string& text, double seconds = 60) const;
  std::string Title() const;
  // The pane's terminal device (its pseudo-terminal's slave).
  std::string PaneTerminal() const;

 private:
  std::string folder_;
  std::string server_;
  std::string config_;
};
