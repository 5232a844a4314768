// Owns: choosing the sysop's console (TOCSINET_CONSOLE), putting its terminal in raw mode and
// back on every way out, handing it to a child program and taking it back, and reading its
// input into the keyboard buffer.
// Does not own: the screen on the terminal: its modes, drawing the cells, turning bytes into
// keys (terminal/terminal_display.h).
#include "platform/host/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/descriptors.h"
#include "platform/host/console_lock.h"
#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_console_terminal.h"
#include "platform/host/host_log.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "terminal/terminal_open.h"

namespace tocsinet {

namespace {

// A terminal named by path sends the door no SIGWINCH (it is not the door's controlling
// terminal), so its size is asked again at most this often while the door draws or waits.
constexpr long long kSizeCheckIntervalMs = 250;
// How long a sleeping door goes without asking.
constexpr long long kSizeCheckWhileAsleepMs = 2000;

void TellSysop(const std::string& text, int lineIn, int lineOut) {
  // A setting the door could not use is in the log whoever reads standard error.
  WriteHostLog(text);
  // Standard error may be the caller's screen: then say nothing.
  if (SameStream(2, lineIn) || SameStream(2, lineOut)) return;
  std::string message = text + "\n";
  ssize_t ignored = write(2, message.data(), message.size());
  (void)ignored;
}

}  // namespace

HostConsole::HostConsole() : impl_(std::make_unique<Impl>()) {
  for (int i = 0; i < 4000; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
}

HostConsole::~HostConsole() { Close(); }

HostConsole::HostConsole(HostConsole&& other) noexcept { *this = std::move(other); }

HostConsole& HostConsole::operator=(HostConsole&& other) noexcept {
  if (this == &other) return *this;
  Close();
  // Every member, so that the descriptor has one owner after the move.
  fd_ = std::exchange(other.fd_, -1);
  ownsFd_ = std::exchange(other.ownsFd_, false);
  std::memcpy(cells_, other.cells_, sizeof cells_);
  cursorRow_ = other.cursorRow_;
  cursorColumn_ = other.cursorColumn_;
  impl_ = std::move(other.impl_);
  // The loop's source speaks to this console now.
  if (impl_ != nullptr && impl_->watch != 0) JoinLoop();
  return *this;
}

void HostConsole::Open(bool localSession, int lineInFd, int lineOutFd, bool claimTerminal) {
  if (fd_ >= 0) return;
  const char* settingText = std::getenv("TOCSINET_CONSOLE");
  std::string setting = settingText != nullptr && *settingText != '\0' ? settingText : "auto";
  if (setting == "none") return;

  std::string term;
  int fd = -1;
  int sharedFlags = -1;
  std::string devicePath;  // the terminal's name, for the lock; empty: not known
  if (setting == "auto") {
    // A remote session's own terminal belongs to the caller.
    if (!localSession) return;
    OpenedTerminal own = OpenStandardTerminal();
    fd = own.fd;
    sharedFlags = own.sharedFlags;
    devicePath = own.devicePath;
    term = own.term;
  } else {
    fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      TellSysop("TOCSINET_CONSOLE=" + setting + ": cannot open: " + std::strerror(errno) + "; no console", lineInFd,
                lineOutFd);
      return;
    }
    if (!isatty(fd)) {
      close(fd);
      TellSysop("TOCSINET_CONSOLE=" + setting + ": not a terminal; no console", lineInFd, lineOutFd);
      return;
    }
    devicePath = setting;
    const char* consoleTerm = std::getenv("TOCSINET_CONSOLE_TERM");
    term = consoleTerm != nullptr && *consoleTerm != '\0' ? consoleTerm : "xterm-256color";
  }
  if (fd < 0) return;
  // The caller's line is never the console: its bytes must never become sysop keys.
  if (SameStream(fd, lineInFd) || SameStream(fd, lineOutFd)) {
    close(fd);
    if (setting != "auto") {
      TellSysop("TOCSINET_CONSOLE=" + setting + ": the caller's line; no console", lineInFd, lineOutFd);
    }
    return;
  }
  // Only the shared description of the door's own terminal has no name to lock by: a lock
  // on it would outlive the door in the shell that shares it.
  int lockFd = -1;
  if (claimTerminal && !devicePath.empty() &&
      TakeConsoleLock(devicePath, lockFd) == ConsoleLockAnswer::HeldByAnother) {
    close(fd);
    std::string which = setting == "auto" ? "the terminal on standard input" : "TOCSINET_CONSOLE=" + setting;
    TellSysop(which + ": another door drives this terminal as its console; no console", lineInFd, lineOutFd);
    return;
  }

  fd_ = fd;
  ownsFd_ = true;
  impl_->lockFd = lockFd;
  impl_->sharedFlags = sharedFlags;
  impl_->resizeSignalled = -1;
  TerminalDisplay& screen = impl_->screen;
  if (screen.Take(fd_, IsLinuxConsole(term)) && screen.HasSavedModes()) {
    impl_->fault.Remember(fd_, screen.SavedModes(), screen.LeaveText(cells_));
  }
  JoinLoop();
  // Raw at once, so that no key of the sysop's is echoed or held in a line; the opening
  // notices and the screen itself come with the first forced frame (the kit's first wait,
  // which sends the caller's line first): a caller is not kept waiting for the sysop's
  // picture.
  screen.Enter();
  impl_->sizeCheckedMs = HostMonotonicMs();
  impl_->firstFrameHeld = true;
}

// The keys are one of the loop's sources: read in whichever wait they come, except while a
// child has the terminal (they are the child's then). So is a stuck terminal's room: until
// the loop finds it has some again, nothing wakes the door for it; then the picture is due
// (WakeInMs).
void HostConsole::JoinLoop() {
  if (impl_->watch != 0) TheEventLoop().Forget(impl_->watch);
  impl_->watch = TheEventLoop().WatchSet(
      [this](std::vector<pollfd>& fds) {
        if (fd_ < 0 || !impl_->screen.Entered() || impl_->drawing) return;
        short events = impl_->screen.Keys().Room() > 0 ? POLLIN : 0;
        if (impl_->screen.Renderer().AwaitsRoom()) events |= POLLOUT;
        if (events != 0) fds.push_back({fd_, events, 0});
      },
      [this](const pollfd* ready, std::size_t count) {
        if (count != 1 || ready[0].revents == 0) return;
        if ((ready[0].revents & ~POLLOUT) != 0) PollInput();
        if ((ready[0].revents & POLLOUT) != 0 && fd_ >= 0) impl_->screen.Renderer().NoteTerminalHasRoom();
      });
}

void HostConsole::WriteOpeningNotices() {
  // On the terminal's normal screen, under the door's: there again when the door ends.
  for (const auto& [lines, onStandardError] : impl_->openingNotices) {
    if (!(onStandardError && SameStream(fd_, 2))) WriteToTerminal(fd_, lines);
  }
  impl_->openingNotices.clear();
}

void HostConsole::ShowOnOpening(const std::string& lines, bool onStandardError) {
  // Written once the terminal is raw (no output processing): a line end is CR LF.
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  impl_->openingNotices.emplace_back(std::move(text), onStandardError);
}

void HostConsole::Close() {
  if (impl_ != nullptr && impl_->watch != 0) {
    TheEventLoop().Forget(impl_->watch);
    impl_->watch = 0;
  }
  if (fd_ < 0) return;
  // Also when a child has the terminal (the door ending in the middle of one).
  impl_->fault.Forget();
  WriteOpeningNotices();
  impl_->screen.GiveBack(cells_);
  GiveBackSharedFlags();
  if (ownsFd_) close(fd_);
  ReleaseConsoleLock(impl_->lockFd);
  fd_ = -1;
  ownsFd_ = false;
}

void HostConsole::SuspendForChild() {
  if (fd_ < 0 || !impl_->screen.Entered()) return;
  impl_->screen.Suspend();
  GiveBackSharedFlags();
}

void HostConsole::GiveBackSharedFlags() {
  if (impl_->sharedFlags >= 0) fcntl(fd_, F_SETFL, impl_->sharedFlags);
}

void HostConsole::ResumeAfterChild() {
  if (fd_ < 0 || impl_->screen.Entered()) return;
  impl_->screen.Enter();
  impl_->sizeCheckedMs = HostMonotonicMs();
  Flush(true);
}

std::string HostConsole::LeaveText() const { return impl_->screen.LeaveText(cells_); }

void HostConsole::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

void HostConsole::Changed() { Flush(false); }

void HostConsole::Invalidate() {
  if (fd_ >= 0) impl_->sizeCheckedMs = HostMonotonicMs();
  impl_->screen.Invalidate();
}

void HostConsole::Flush(bool force) {
  TerminalDisplay& screen = impl_->screen;
  if (fd_ < 0 || !screen.Entered()) return;
  if (impl_->firstFrameHeld && !force) return;
  if (impl_->firstFrameHeld) WriteOpeningNotices();
  impl_->firstFrameHeld = false;
  if (force) {
    long long now = HostMonotonicMs();
    if (now - impl_->sizeCheckedMs >= kSizeCheckIntervalMs) {
      impl_->sizeCheckedMs = now;
      screen.Renderer().ReadTerminalSize(fd_);
    }
  }
  // The picture a fault would leave is the one the terminal is about to show.
  // A frame the terminal is slow to take waits in the host's loop: the keys are left to the
  // next turn meanwhile, so a hang-up read there cannot close the terminal under the frame.
  impl_->drawing = true;
  screen.Draw(cells_, cursorRow_, cursorColumn_, force, [this] { impl_->fault.ChangeLeaveText(LeaveText()); });
  impl_->drawing = false;
}

long long HostConsole::WakeInMs() const {
  long long now = HostMonotonicMs();
  long long wake = impl_->screen.Keys().EscapeWakeInMs(now);
  auto sooner = [&wake](long long ms) { wake = wake < 0 || ms < wake ? (ms < 0 ? 0 : ms) : wake; };
  if (fd_ >= 0 && impl_->screen.Entered()) {
    // A terminal that sends no SIGWINCH has its size asked now and then while the door
    // sleeps, so a resized window is repainted within two seconds; each look wakes a door
    // that is otherwise asleep.
    if (impl_->resizeSignalled < 0) {
      impl_->resizeSignalled = IsControllingTerminal(fd_) ? 1 : 0;
    }
    if (impl_->resizeSignalled == 0) sooner(impl_->sizeCheckedMs + kSizeCheckWhileAsleepMs - now);
    // A frame postponed to coalesce it is drawn soon; one a stuck terminal could not take
    // waits for the loop to find room there.
    const ConsoleRenderer& renderer = impl_->screen.Renderer();
    if (renderer.Pending() && !renderer.Stalled()) sooner(kConsoleRedrawIntervalMs);
    if (long long retry = renderer.RetryInMs(); retry >= 0) sooner(retry);
  }
  return wake;
}

void HostConsole::PollInput() {
  if (fd_ < 0) return;
  if (impl_->screen.ReadKeys(HostMonotonicMs())) return;
  // The terminal has hung up (the sysop's window closed): the door goes on headless.
  impl_->fault.Forget();
  if (ownsFd_) close(fd_);
  fd_ = -1;
}

bool HostConsole::QueueKey(uint16_t key) {
  std::deque<uint16_t>& keys = Keys();
  if (keys.size() >= kConsoleKeyBufferSize) return false;
  keys.push_back(key);
  return true;
}

bool HostConsole::PeekKey(uint16_t& key) {
  std::deque<uint16_t>& keys = Keys();
  if (keys.empty()) return false;
  key = keys.front();
  return true;
}

bool HostConsole::TakeKey(uint16_t& key) {
  std::deque<uint16_t>& keys = Keys();
  if (keys.empty()) return false;
  key = keys.front();
  keys.pop_front();
  return true;
}

void HostConsole::FeedInput(const std::string& bytes, long long nowMs) { impl_->screen.Keys().Feed(bytes, nowMs); }

void HostConsole::ExpirePendingEscape(long long nowMs) { impl_->screen.Keys().ExpirePendingEscape(nowMs); }

bool HostConsole::EscapePending() const { return impl_->screen.Keys().EscapePending(); }

uint8_t HostConsole::ShiftFlags() const { return impl_->screen.Keys().AltWaiting() ? kShiftAlt : 0; }

std::deque<uint16_t>& HostConsole::Keys() { return impl_->screen.Keys().Keys(); }

}  // namespace tocsinet
