// Owns: a sysop's program's own terminal as the screen.
#include "platform/host/host_own_terminal.h"

#include "platform/host/host_clock.h"

namespace tocsinet {

namespace {

// A terminal that is not the program's controlling one sends no SIGWINCH: its size is
// asked again at most this often while the program draws.
constexpr long long kSizeCheckIntervalMs = 250;

}  // namespace

OwnTerminal::OwnTerminal() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
}

bool OwnTerminal::Open() {
  if (opened_.fd >= 0) return true;
  InstallHostSignals();
  opened_ = OpenStandardTerminal();
  if (opened_.fd < 0) return false;
  if (!screen_.Take(opened_.fd, IsLinuxConsole(opened_.term))) {
    CloseOpenedTerminal(opened_);
    return false;
  }
  if (screen_.HasSavedModes()) fault_.Remember(opened_.fd, screen_.SavedModes(), screen_.LeaveText(cells_));
  screen_.Enter();
  sizeCheckedMs_ = HostMonotonicMs();
  Flush(true);
  return true;
}

void OwnTerminal::Close() {
  if (opened_.fd < 0) return;
  Flush(true);
  fault_.Forget();
  screen_.GiveBack(cells_);
  CloseOpenedTerminal(opened_);
}

void OwnTerminal::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

void OwnTerminal::Flush(bool force) {
  if (opened_.fd < 0) return;
  long long now = HostMonotonicMs();
  if (force && now - sizeCheckedMs_ >= kSizeCheckIntervalMs) {
    sizeCheckedMs_ = now;
    screen_.Renderer().ReadTerminalSize(opened_.fd);
  }
  // The picture a fault would leave is the one the terminal is about to show.
  screen_.Draw(cells_, cursorRow_, cursorColumn_, force, [this] { fault_.ChangeLeaveText(screen_.LeaveText(cells_)); });
}

void OwnTerminal::Invalidate() {
  sizeCheckedMs_ = HostMonotonicMs();
  screen_.Invalidate();
}

void OwnTerminal::PollInput() {
  if (opened_.fd < 0) return;
  if (screen_.ReadKeys(HostMonotonicMs())) return;
  // The window has closed: nothing is put back on a terminal that is gone.
  fault_.Forget();
  CloseOpenedTerminal(opened_);
}

bool OwnTerminal::TakeKey(uint16_t& key) {
  std::deque<uint16_t>& keys = screen_.Keys().Keys();
  if (keys.empty()) return false;
  key = keys.front();
  keys.pop_front();
  return true;
}

}  // namespace tocsinet
