// Owns: the sysop's console on the host (headless until the terminal renderer lands).
#include "platform/host/host_console.h"

#include <cstring>

struct HostConsole::Impl {};

HostConsole::HostConsole() {
  for (int i = 0; i < 4000; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
  std::memcpy(shown_, cells_, sizeof cells_);
}
HostConsole::~HostConsole() { Close(); }
void HostConsole::Open(bool, int, int) {}
void HostConsole::Close() {}
void HostConsole::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}
void HostConsole::Changed() { dirty_ = true; }
void HostConsole::Flush(bool) {}
void HostConsole::Invalidate() { shownValid_ = false; }
void HostConsole::PollInput() {}
bool HostConsole::PeekKey(uint16_t& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  return true;
}
bool HostConsole::TakeKey(uint16_t& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}
uint8_t HostConsole::ShiftFlags() const { return 0; }
void HostConsole::SuspendForChild() {}
void HostConsole::ResumeAfterChild() {}
void HostConsole::FeedInput(const std::string&, long long) {}
void HostConsole::ExpirePendingEscape(long long) {}
