// Owns: a tmux window of the test's own.
#include "tests/support/tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The tmux program on PATH.
std::string TmuxProgram() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    // The last entry has no colon after it; taking the end of the string puts at one past the
    // size, which ends the loop.
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  // Returned without a check, so a machine with no tmux shows it only when the program is run.
  return "/usr/bin/tmux";
}

// A test may keep several windows at once (the sysop's table beside a console), each on a
// server of its own.
int NextServer() {
  // Counts within this process; the process id in the server's name keeps test programs running
  // side by side apart.
  static int next = 0;
  return next++;
}

}  // namespace

// The configuration must be on disk before the first Run, as tmux reads it only when its server
// starts. Without a status line the pane has all 25 rows, and remain-on-exit keeps a finished
// program's last picture readable.
TmuxWindow::TmuxWindow(const std::string& folder)
    : folder_(folder), server_("tocsinet-room-" + std::to_string(getpid()) + "-" + std::to_string(NextServer())) {
  config_ = folder + "/tmux.conf";
  FILE* f = std::fopen(config_.c_str(), "w");
  if (f != nullptr) {
    std::fputs("set -g status off\nset -g remain-on-exit on\n", f);
    std::fclose(f);
  }
}

TmuxWindow::~TmuxWindow() { Run({"kill-server"}); }

bool TmuxWindow::StartCommand(const std::string& command) {
  // Detached, the session has no client whose size it could take, so -x and -y decide. Success
  // means that tmux made the session, not that the command did its work. The other methods find
  // the window by the name "room".
  return Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "room", command}).status == 0;
}

CapturedRun TmuxWindow::Run(const std::vector<std::string>& command) const {
  ProgramLaunch launch;
  launch.program = TmuxProgram();
  // These options belong to tmux itself and must stand before the command's name. The same -L each
  // time is what leads every call to this window's server.
  launch.args = {"-L", server_, "-f", config_};
  for (const std::string& part : command) launch.args.push_back(part);
  launch.folder = folder_;
  return RunCapturingOutput(launch, 60);
}

// "Escape c" becomes two arguments, Escape and c. A blank only separates, so a space to be typed
// needs tmux's name for it, or Literal.
void TmuxWindow::Keys(const std::string& keys) const {
  std::vector<std::string> command{"send-keys", "-t", "room"};
  for (std::size_t at = 0; at < keys.size();) {
    std::size_t end = keys.find(' ', at);
    if (end == std::string::npos) end = keys.size();
    command.push_back(keys.substr(at, end - at));
    at = end + 1;
  }
  Run(command);
}

// With -l tmux looks up no key names: "Enter" types five letters.
void TmuxWindow::Literal(const std::string& text) const { Run({"send-keys", "-t", "room", "-l", text}); }

std::vector<std::string> TmuxWindow::Pane() const {
  std::string out = Run({"capture-pane", "-p", "-t", "room"}).out;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string row = out.substr(at, end - at);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row is kept as
    // an empty string and the row numbers stay right.
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    at = end + 1;
  }
  return rows;
}

std::string TmuxWindow::PaneText() const {
  std::string text;
  for (const std::string& row : Pane()) text += row + "\n";
  return text;
}

// Looks before it checks the time, so even 0 seconds gets one look. Text that spans rows must be
// given with "\n" between them and no blanks before it, as PaneText joins trimmed rows.
bool TmuxWindow::PaneShows(const std::string& text, double seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (true) {
    if (PaneText().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The line end that tmux prints stays on the answer, unlike in PaneTerminal, where it would spoil
// the device's path.
std::string TmuxWindow::Title() const { return Run({"display-message", "-p", "-t", "room", "#{pane_title}"}).out; }

std::string TmuxWindow::PaneTerminal() const {
  std::string tty = Run({"display-message", "-p", "-t", "room", "#{pane_tty}"}).out;
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  return tty;
}
