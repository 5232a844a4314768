// Owns: a terminal taken for the PC's screen and given back.
#include "terminal/terminal_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/terminal_modes.h"

namespace tocsinet {

namespace {

// Leaves the alternate screen last, so whatever the terminal showed before comes back; the
// last picture is then drawn under it.
constexpr const char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// The virtual console has no alternate screen: the picture simply stays.
constexpr const char kLeaveSequenceLinux[] = "\x1b[0m\x1b[?25h\x1b[?7h";
// For a child the screen stays, as on the PC: the shell's prompt starts where the cursor
// was, under the program's own lines, with plain colours, autowrap and a cursor.
constexpr const char kChildSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h";
// Alternate screen, no autowrap (so the last cell of a row never scrolls), cursor hidden,
// screen cleared; the first frame then paints every cell.
constexpr const char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr const char kEnterSequenceLinux[] = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J";

}  // namespace

bool TerminalDisplay::Take(int fd, bool linuxConsole) {
  if (fd_ >= 0 || fd < 0 || !isatty(fd)) return false;
  fd_ = fd;
  linuxConsole_ = linuxConsole;
  renderer_ = ConsoleRenderer(linuxConsole);
  savedValid_ = tcgetattr(fd_, &saved_) == 0;
  entered_ = false;
  keys_.Clear();
  return true;
}

void TerminalDisplay::Enter() {
  if (fd_ < 0 || entered_) return;
  // Never waiting, whatever a child without its own open of the terminal did to it.
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  if (savedValid_) SetTerminalModes(fd_, BuildRawModes(saved_, RawModeChoice{.eightBits = true}));
  entered_ = true;
  // The screen's own screen comes with its first frame, in one write: a program whose
  // first output is not for this terminal (a door's caller comes first) pays for none of
  // it before.
  enterSequenceDue_ = true;
  Invalidate();
}

void TerminalDisplay::Suspend() {
  if (fd_ < 0 || !entered_) return;
  enterSequenceDue_ = false;
  WriteToTerminal(fd_, kChildSequence, !renderer_.Stalled());
  if (savedValid_) SetTerminalModes(fd_, saved_);
  entered_ = false;
}

void TerminalDisplay::GiveBack(const uint8_t* cells) {
  if (fd_ < 0) return;
  // Also when a child has the terminal (the program ending in the middle of one).
  WriteToTerminal(fd_, LeaveText(cells), !renderer_.Stalled());
  if (savedValid_) SetTerminalModes(fd_, saved_);
  Forget();
}

void TerminalDisplay::Forget() {
  fd_ = -1;
  entered_ = false;
  enterSequenceDue_ = false;
  savedValid_ = false;
}

std::string TerminalDisplay::LeaveText(const uint8_t* cells) const {
  // The picture as the terminal last showed it, which may be all of it: on a terminal that
  // is not in the middle of a frame the last one was drawn just before.
  if (!linuxConsole_) {
    std::string out = kLeaveSequence;
    renderer_.AppendPictureLines(out, cells);
    return out;
  }
  std::string picture = renderer_.PictureLines(cells);
  // The picture is on the one screen already: the cursor goes under it, scrolling one row
  // when it fills the terminal.
  int lines = static_cast<int>(std::count(picture.begin(), picture.end(), '\n'));
  std::string out = kLeaveSequenceLinux;
  int rows = renderer_.TerminalRows();
  out += "\x1b[" + std::to_string(std::min(lines, rows - 1) + 1) + ";1H";
  if (lines >= rows) out += "\r\n";
  return out;
}

ConsoleRenderer::DrawResult TerminalDisplay::Draw(const uint8_t* cells, int cursorRow, int cursorColumn, bool force,
                                                 const std::function<void()>& madeFrame) {
  if (fd_ < 0 || !entered_) return ConsoleRenderer::DrawResult::kUpToDate;
  if (!enterSequenceDue_) return renderer_.Draw(fd_, cells, cursorRow, cursorColumn, force, madeFrame);
  ConsoleRenderer::DrawResult result = renderer_.Draw(fd_, cells, cursorRow, cursorColumn, force, madeFrame,
                                                      linuxConsole_ ? kEnterSequenceLinux : kEnterSequence);
  // A frame the terminal did not take is drawn whole again later, its lead with it.
  if (result == ConsoleRenderer::DrawResult::kDrawn) enterSequenceDue_ = false;
  return result;
}

void TerminalDisplay::Invalidate() {
  if (fd_ >= 0) renderer_.ReadTerminalSize(fd_);
  renderer_.Invalidate();
}

bool TerminalDisplay::ReadKeys(long long nowMs) {
  if (fd_ < 0) return false;
  // Only raw, where the descriptor is made non-blocking; while suspended the keys are the
  // child's.
  if (!entered_) return true;
  while (keys_.Room() > 0) {
    // The descriptor never waits: nothing there is EAGAIN, a hung-up terminal an error or
    // the end of its input.
    char buffer[64];
    size_t want = std::min(sizeof buffer, keys_.Room());
    ssize_t n = read(fd_, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      Forget();
      return false;
    }
    keys_.Feed(std::string(buffer, static_cast<size_t>(n)), nowMs);
    if (static_cast<size_t>(n) < want) break;
  }
  keys_.ExpirePendingEscape(nowMs);
  return true;
}

}  // namespace tocsinet
