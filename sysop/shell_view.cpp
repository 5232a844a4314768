// Owns: the terminal while a door's shell is relayed to this program.
// Does not own: the loops or the links.
//
// The output is the sysop's own shell, not a caller's: it reaches the terminal as it is,
// which is what lets full-screen programs run in it. The terminal stays in the raw mode it
// is in, so every key (^C, ^Z, Ctrl-] too) goes to the shell, whose own terminal at the
// door does the line editing and the signals; the shell's exit gives the terminal back.
#include "sysop/shell_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/host_clock.h"
#include "platform/host/host_own_terminal.h"
#include "room/room_protocol.h"

using namespace tocsinet;

namespace {

// Colours off, line wrap on, the cursor shown, the door's picture cleared.
constexpr const char kShellBeginSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[H\x1b[2J";
// Back to drawing cells: no wrap, no cursor of the terminal's, a blank to repaint on.
constexpr const char kShellEndSequence[] = "\x1b[0m\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";
// A terminal that takes nothing for this long is not waited for further.
constexpr int kWriteWaitMs = 1000;
// Alt-J as the terminal's key parser gives it (scan code 36).
constexpr uint16_t kAltJ = 0x2400;
// A door's notice stays over the picture's last row this long.
constexpr long long kNoticeShownMs = 5000;

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (fd >= 0 && count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, kWriteWaitMs) > 0) continue;
    }
    return;
  }
}

}  // namespace

void RelayedShell::Follow(RoomEvents& events, OwnTerminal& console, const std::string& node) {
  node_ = &node;
  events.shell = [this, &console](RoomLink& link, const RoomFrame& frame) {
    if (node_ == nullptr || link.node != *node_) return;
    if (frame.type == RoomMessage::ShellBegan && !running_ && asked_) {
      asked_ = false;
      running_ = true;
      WriteAll(console.InputFd(), kShellBeginSequence, sizeof kShellBeginSequence - 1);
    } else if (frame.type == RoomMessage::ShellOutput && running_) {
      WriteAll(console.InputFd(), frame.payload.data(), frame.payload.size());
    } else if (frame.type == RoomMessage::ShellEnded && running_) {
      End(console);
    }
  };
}

void RelayedShell::NoteKeySent(uint16_t key) {
  if (key == kAltJ) asked_ = true;
}

void RelayedShell::End(OwnTerminal& console) {
  running_ = false;
  WriteAll(console.InputFd(), kShellEndSequence, sizeof kShellEndSequence - 1);
  console.Invalidate();
}

void RelayedShell::Look(RoomWatch& watch, OwnTerminal& console) {
  RoomLink* link = node_ != nullptr ? watch.Find(*node_) : nullptr;
  if (link == nullptr || link->fd < 0) {
    // The door went in the middle of the shell: its last picture, drawn afresh.
    if (running_) End(console);
    asked_ = false;
    return;
  }
  if (link->view.notices != noticesSeen_) {
    noticesSeen_ = link->view.notices;
    notice_ = "Node " + link->node + ": " + link->view.notice;
    noticeUntilMs_ = HostMonotonicMs() + kNoticeShownMs;
  }
  TellWindowSize(*link, console);
}

void RelayedShell::TellWindowSize(RoomLink& link, OwnTerminal& console) {
  winsize size{};
  if (!link.view.greeted || link.fd < 0 || ioctl(console.InputFd(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    return;
  }
  if (link.fd == windowSentFd_ && size.ws_row == sentRows_ && size.ws_col == sentColumns_) return;
  const char* term = std::getenv("TERM");
  SendFramesToLink(link, EncodeWindowSize(size.ws_row, size.ws_col, term != nullptr ? term : ""));
  windowSentFd_ = link.fd;
  sentRows_ = size.ws_row;
  sentColumns_ = size.ws_col;
}

bool RelayedShell::Forward(RoomWatch& watch, OwnTerminal& console) {
  RoomLink* link = node_ != nullptr ? watch.Find(*node_) : nullptr;
  // A window resized just before the keys typed in it: the shell has its new size first, so
  // a command typed right after (stty size, a full-screen program) sees it.
  if (link != nullptr) TellWindowSize(*link, console);
  char buffer[4096];
  for (;;) {
    ssize_t n = read(console.InputFd(), buffer, sizeof buffer);
    if (n > 0) {
      if (link != nullptr) SendFramesToLink(*link, EncodeShellInput(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

std::string RelayedShell::Notice() const { return HostMonotonicMs() < noticeUntilMs_ ? notice_ : std::string(); }
