// Owns: choosing the sysop's console (TOCSINET_CONSOLE), putting its terminal in raw mode and
// back on every way out, handing it to a child program and taking it back, and reading its
// input into the keyboard buffer.
// Does not own: drawing the cells (host_console_renderer.cpp) or turning bytes into keys
// (host_console_keys.cpp).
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
#include "platform/host/host_clock.h"
#include "platform/host/host_console_terminal.h"
#include "platform/host/host_log.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_terminal_modes.h"

namespace {

// Leaves the alternate screen last, so whatever the terminal showed before comes back; the
// door's last picture is then drawn under it.
constexpr const char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// The virtual console has no alternate screen: the door's picture simply stays.
constexpr const char kLeaveSequenceLinux[] = "\x1b[0m\x1b[?25h\x1b[?7h";
// For a child the door's screen stays, as on the PC: the shell's prompt starts where the kit
// put the cursor, under the kit's own lines, with plain colours, autowrap and a cursor.
constexpr const char kChildSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h";
// Alternate screen, no autowrap (so the last cell of a row never scrolls), cursor hidden,
// screen cleared; the first flush then paints every cell.
constexpr const char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr const char kEnterSequenceLinux[] = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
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
  keys_ = std::move(other.keys_);
  pending_ = std::move(other.pending_);
  pendingSinceMs_ = other.pendingSinceMs_;
  impl_ = std::move(other.impl_);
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
    if (!localSession || !isatty(0) || !isatty(1) || !SameStream(0, 1)) return;
    // An open of our own, so the non-blocking flag never reaches the shell that started us:
    // by the terminal's name, else through /proc.
    const char* name = ttyname(0);
    for (const char* path : {name, "/proc/self/fd/0"}) {
      if (path == nullptr || fd >= 0) continue;
      fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0 && !SameStream(fd, 0)) {
        close(fd);
        fd = -1;
      }
      if (fd >= 0) devicePath = path;
    }
    if (fd < 0) {
      // Only the shared description is left: it is made non-blocking too (a blocked write
      // to a stopped terminal would hold the door and its exit up), and its flags go back
      // whenever the terminal is given back.
      fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
      sharedFlags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
      if (sharedFlags < 0 && fd >= 0) {
        close(fd);
        fd = -1;
      }
    }
    const char* envTerm = std::getenv("TERM");
    term = envTerm != nullptr ? envTerm : "";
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
  impl_->linuxConsole = term == "linux" || term.rfind("linux-", 0) == 0;
  impl_->renderer = ConsoleRenderer(impl_->linuxConsole);
  impl_->savedValid = tcgetattr(fd_, &impl_->saved) == 0;
  if (impl_->savedValid) {
    impl_->remembered =
        RememberTerminalModes(fd_, impl_->saved, impl_->linuxConsole ? kLeaveSequenceLinux : kLeaveSequence);
  }
  keys_.clear();
  pending_.clear();
  for (const auto& [lines, onStandardError] : impl_->openingNotices) {
    if (!(onStandardError && SameStream(fd_, 2))) WriteToTerminal(fd_, lines);
  }
  impl_->openingNotices.clear();
  ResumeAfterChild();
}

void HostConsole::ShowOnOpening(const std::string& lines, bool onStandardError) {
  // On the terminal's own modes, before raw mode: a line end is CR LF.
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  impl_->openingNotices.emplace_back(std::move(text), onStandardError);
}

void HostConsole::Close() {
  if (fd_ < 0) return;
  // Also when a child has the terminal (the door ending in the middle of one).
  ForgetTerminalModes(impl_->remembered);
  impl_->remembered = -1;
  WriteToTerminal(fd_, LeaveText(), !impl_->renderer.Stalled());
  if (impl_->savedValid) SetTerminalModes(fd_, impl_->saved);
  impl_->raw = false;
  GiveBackSharedFlags();
  if (ownsFd_) close(fd_);
  ReleaseConsoleLock(impl_->lockFd);
  fd_ = -1;
  ownsFd_ = false;
  impl_->savedValid = false;
}

void HostConsole::SuspendForChild() {
  if (fd_ < 0 || !impl_->raw) return;
  WriteToTerminal(fd_, kChildSequence, !impl_->renderer.Stalled());
  if (impl_->savedValid) SetTerminalModes(fd_, impl_->saved);
  impl_->raw = false;
  GiveBackSharedFlags();
}

void HostConsole::GiveBackSharedFlags() {
  if (impl_->sharedFlags >= 0) fcntl(fd_, F_SETFL, impl_->sharedFlags);
}

void HostConsole::ResumeAfterChild() {
  if (fd_ < 0 || impl_->raw) return;
  // Never waiting, whatever a child without its own open of the terminal did to it.
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  // The modes saved at the start stay the ones put back: a child that died in raw mode must
  // not leave them to the sysop's shell.
  if (impl_->savedValid) SetTerminalModes(fd_, BuildRawModes(impl_->saved, RawModeChoice{.eightBits = true}));
  impl_->raw = true;
  WriteToTerminal(fd_, impl_->linuxConsole ? kEnterSequenceLinux : kEnterSequence, !impl_->renderer.Stalled());
  Invalidate();
  Flush(true);
}

std::string HostConsole::LeaveText() const {
  // The picture as the terminal last showed it, which may be all of it: on a terminal that
  // is not in the middle of a frame the last one was drawn just before.
  std::string picture = impl_->renderer.PictureLines(cells_);
  if (!impl_->linuxConsole) return kLeaveSequence + picture;
  // The picture is on the one screen already: the cursor goes under it, scrolling one row
  // when it fills the terminal.
  int lines = static_cast<int>(std::count(picture.begin(), picture.end(), '\n'));
  std::string out = kLeaveSequenceLinux;
  int rows = impl_->renderer.TerminalRows();
  out += "\x1b[" + std::to_string(std::min(lines, rows - 1) + 1) + ";1H";
  if (lines >= rows) out += "\r\n";
  return out;
}

void HostConsole::SetCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
}

void HostConsole::Changed() { Flush(false); }

void HostConsole::Invalidate() {
  if (fd_ >= 0) {
    impl_->renderer.ReadTerminalSize(fd_);
    impl_->sizeCheckedMs = HostMonotonicMs();
  }
  impl_->renderer.Invalidate();
}

void HostConsole::Flush(bool force) {
  if (fd_ < 0 || !impl_->raw) return;
  if (force) {
    long long now = HostMonotonicMs();
    if (now - impl_->sizeCheckedMs >= kSizeCheckIntervalMs) {
      impl_->sizeCheckedMs = now;
      impl_->renderer.ReadTerminalSize(fd_);
    }
  }
  // The picture a fault would leave is the one the terminal is about to show.
  impl_->renderer.Draw(fd_, cells_, cursorRow_, cursorColumn_, force, [this] { KeepLeaveTextForFault(); });
}

void HostConsole::KeepLeaveTextForFault() {
  if (impl_->remembered < 0) return;
  std::string text = LeaveText();
  std::vector<char>& spare = impl_->faultLeave[1 - impl_->faultLeaveShown];
  spare.assign(text.begin(), text.end());
  spare.push_back('\0');
  ChangeTerminalLeaveText(impl_->remembered, spare.data());
  impl_->faultLeaveShown = 1 - impl_->faultLeaveShown;
}

long long HostConsole::WakeInMs() const {
  long long now = HostMonotonicMs();
  long long wake = EscapeWakeInMs(now);
  auto sooner = [&wake](long long ms) { wake = wake < 0 || ms < wake ? (ms < 0 ? 0 : ms) : wake; };
  if (fd_ >= 0 && impl_->raw) {
    // A terminal that sends no SIGWINCH has its size asked now and then while the door
    // sleeps, so a resized window is repainted within two seconds; each look wakes a door
    // that is otherwise asleep.
    if (impl_->resizeSignalled < 0) {
      impl_->resizeSignalled = IsControllingTerminal(fd_) ? 1 : 0;
    }
    if (impl_->resizeSignalled == 0) sooner(impl_->sizeCheckedMs + kSizeCheckWhileAsleepMs - now);
    // A frame the terminal could not take yet is tried again soon.
    if (impl_->renderer.Pending() || impl_->renderer.Stalled()) sooner(kConsoleRedrawIntervalMs);
  }
  return wake;
}

void HostConsole::PollInput() {
  if (fd_ < 0) return;
  // The terminal has hung up (the sysop's window closed): the door goes on headless.
  auto dropTerminal = [this] {
    ForgetTerminalModes(impl_->remembered);
    impl_->remembered = -1;
    if (ownsFd_) close(fd_);
    fd_ = -1;
    impl_->raw = false;
  };
  while (keys_.size() < kConsoleKeyBufferSize) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((p.revents & POLLIN) == 0) {
      dropTerminal();
      return;
    }
    // Each key takes at least one byte: reading no more than the room left never loses one.
    char buffer[64];
    size_t want = std::min(sizeof buffer, kConsoleKeyBufferSize - keys_.size());
    ssize_t n = read(fd_, buffer, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      dropTerminal();
      return;
    }
    FeedInput(std::string(buffer, static_cast<size_t>(n)), HostMonotonicMs());
    if (static_cast<size_t>(n) < want) break;
  }
  ExpirePendingEscape(HostMonotonicMs());
}

bool HostConsole::QueueKey(uint16_t key) {
  if (keys_.size() >= kConsoleKeyBufferSize) return false;
  keys_.push_back(key);
  return true;
}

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
