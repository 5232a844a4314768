// Owns: drawing the 80 x 25 cells on a terminal: the fit to the terminal's size, only the
// cells that changed since the last frame, at most one frame every few milliseconds, the code
// page 437 glyph of every byte, the PC's colours and blink, and the hardware cursor.
// Does not own: the terminal's modes (terminal_display.cpp) or what the cells hold.
//
// The terminal is driven with a handful of ECMA-48 controls that xterm, tmux and the Linux
// virtual console all know: CUP (CSI row;col H) to place, SGR (CSI ... m) for colours, ED
// (CSI 2 J) to clear, DECTCEM (CSI ?25 h/l) for the cursor. Every visible terminal cell is
// compared with what was last sent to it, so a frame costs bytes in proportion to what
// changed on the terminal, never to what the kit wrote, and a window that moves with the
// cursor on a small terminal redraws only the cells whose glyph or colour differs.
#include "terminal/terminal_renderer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

// Set by the terminal's owner: while it is non-zero the program is on its way out.
const volatile std::sig_atomic_t* gHurryFlag = nullptr;
void (*gTerminalWait)(int fd, int ms) = nullptr;

// The monotonic clock the host's waits are measured by too; a step of the wall clock never
// holds a frame back. Its coarse reading: a door asks on every change of the screen, a
// flood's every key, and a few milliseconds either way of the redraw interval change nothing.
long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Unchanged cells between two changes are redrawn rather than jumped over when that is
// shorter than a cursor move.
constexpr int kLongestRedrawnGap = 4;

// What a frame's or a picture's text is given at once, instead of growing by doubling from
// nothing: the C library keeps each small block it frees for the next of its size, and a
// chain of them left by one screenful stays in the memory of a door that then waits. A
// block this large goes back to the heap whole when freed.
constexpr std::size_t kFrameReserve = 2048;
// The first of the status rows.
constexpr int kStatusTop = kScreenRows - kConsoleStatusRows;

// PC colour numbers (blue = 1, red = 4) in ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

void AppendAttribute(std::string& out, uint8_t attribute, bool linuxConsole) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  out += "\x1b[0;";
  if (foreground >= 8) {
    // The virtual console shows bold as the bright colour; others take the bright SGR codes.
    if (linuxConsole) {
      out += "1;";
      AppendNumber(out, 30 + kAnsiColour[foreground - 8]);
    } else {
      AppendNumber(out, 90 + kAnsiColour[foreground - 8]);
    }
  } else {
    AppendNumber(out, 30 + kAnsiColour[foreground]);
  }
  out += ';';
  AppendNumber(out, 40 + kAnsiColour[background]);
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

// A blank that shows nothing on a plain background: dropped at the end of a left picture.
bool IsPlainBlank(uint8_t character, uint8_t attribute) {
  return (character == ' ' || character == 0 || character == 255) && (attribute & 0x70) == 0;
}

// Moves a window of size cells over 0..limit-1 just far enough that it holds at.
int Follow(int start, int size, int limit, int at) {
  if (at < start) start = at;
  if (at >= start + size) start = at - size + 1;
  return std::clamp(start, 0, std::max(0, limit - size));
}

}  // namespace

void HurryTerminalWritesWhile(const volatile std::sig_atomic_t* flag) { gHurryFlag = flag; }

void WaitForTerminalsWith(void (*wait)(int fd, int ms)) { gTerminalWait = wait; }

bool WriteToTerminal(int fd, const std::string& bytes, bool mayWait) {
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      stalls = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A terminal that takes nothing for a few tenths of a second is stuck (its window
      // frozen): give up this frame rather than hang the door. Once the BBS has asked the
      // door to end, a tenth is all it gets: the door's end must not wait on it.
      bool hurry = gHurryFlag != nullptr && *gHurryFlag != 0;
      if (!mayWait || ++stalls > (hurry ? 1 : 3)) return false;
      if (gTerminalWait != nullptr) {
        gTerminalWait(fd, 100);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
      }
      continue;
    }
    return false;
  }
  return true;
}

ConsoleRenderer::ConsoleRenderer(bool linuxConsole) : linuxConsole_(linuxConsole) {}

void ConsoleRenderer::SetTerminalSize(int rows, int columns) {
  rows = std::max(1, rows);
  columns = std::max(1, columns);
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  Invalidate();
}

bool ConsoleRenderer::ReadTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  int rows = rows_, columns = columns_;
  SetTerminalSize(size.ws_row, size.ws_col);
  return rows != rows_ || columns != columns_;
}

void ConsoleRenderer::Invalidate() { shownValid_ = false; }

int ConsoleRenderer::VisibleRows() const { return std::min(rows_, kScreenRows); }
int ConsoleRenderer::VisibleColumns() const { return std::min(columns_, kScreenColumns); }

int ConsoleRenderer::ShownScreenRow(int terminalRow) const {
  if (rows_ >= kScreenRows) return terminalRow;
  int status = std::min(rows_, kConsoleStatusRows);
  int above = rows_ - status;
  if (terminalRow < above) return top_ + terminalRow;
  return kScreenRows - status + (terminalRow - above);
}

int ConsoleRenderer::ShownScreenColumn(int terminalRow, int terminalColumn) const {
  return (ShownScreenRow(terminalRow) >= kStatusTop ? statusLeft_ : left_) + terminalColumn;
}

void ConsoleRenderer::FollowCursor(int cursorRow, int cursorColumn) {
  int status = std::min(rows_, kConsoleStatusRows);
  int above = rows_ >= kScreenRows ? kStatusTop : rows_ - status;
  bool onScreen = cursorRow >= 0 && cursorRow < kScreenRows && cursorColumn >= 0 && cursorColumn < kScreenColumns;
  bool onStatus = onScreen && cursorRow >= kStatusTop;
  if (rows_ >= kScreenRows) {
    top_ = 0;
  } else if (onScreen && !onStatus && above > 0) {
    top_ = Follow(top_, above, kStatusTop, cursorRow);
  } else {
    top_ = std::clamp(top_, 0, std::max(0, kStatusTop - above));
  }
  int width = VisibleColumns();
  if (onScreen && !onStatus) left_ = Follow(left_, width, kScreenColumns, cursorColumn);
  else left_ = std::clamp(left_, 0, kScreenColumns - width);
  // The status line reads from its left end (the caller's name) unless the cursor is on it.
  statusLeft_ = onStatus ? Follow(statusLeft_, width, kScreenColumns, cursorColumn) : 0;
}

std::string ConsoleRenderer::Frame(const uint8_t* cells, int cursorRow, int cursorColumn) {
  FollowCursor(cursorRow, cursorColumn);
  const int rows = VisibleRows();
  const int columns = VisibleColumns();

  // Where the cursor stands on the terminal, if it is on a shown cell.
  int wantCursorRow = -1, wantCursorColumn = -1;
  for (int row = 0; row < rows && cursorColumn >= 0 && cursorColumn < kScreenColumns; ++row) {
    int column = cursorColumn - ShownScreenColumn(row, 0);
    if (ShownScreenRow(row) == cursorRow && column >= 0 && column < columns) {
      wantCursorRow = row;
      wantCursorColumn = column;
    }
  }

  std::string body;
  body.reserve(kFrameReserve);
  if (!shownValid_) {
    // The terminal may have changed size or been written over by a child.
    body += "\x1b[0m\x1b[2J";
    currentAttribute_ = -1;
    shown_.assign(static_cast<size_t>(rows * columns), Shown{});
  }
  for (int row = 0; row < rows; ++row) {
    const uint8_t* want = cells + (ShownScreenRow(row) * kScreenColumns + ShownScreenColumn(row, 0)) * 2;
    Shown* have = shown_.data() + row * columns;
    auto differs = [&](int column) {
      return !shownValid_ || want[column * 2] != have[column].character ||
             want[column * 2 + 1] != have[column].attribute;
    };
    int column = 0;
    while (column < columns) {
      if (!differs(column)) {
        ++column;
        continue;
      }
      AppendCursorMove(body, row, column);
      // One run: the changed cells and any short unchanged gap up to the next change.
      while (column < columns) {
        if (!differs(column)) {
          int next = column;
          while (next < columns && !differs(next)) ++next;
          if (next == columns || next - column > kLongestRedrawnGap) break;
        }
        uint8_t attribute = want[column * 2 + 1];
        if (attribute != currentAttribute_) {
          AppendAttribute(body, attribute, linuxConsole_);
          currentAttribute_ = attribute;
        }
        body += Cp437ToUtf8(want[column * 2]);
        have[column] = Shown{want[column * 2], attribute};
        ++column;
      }
    }
  }
  shownValid_ = true;
  if (body.empty() && wantCursorRow == shownCursorRow_ && wantCursorColumn == shownCursorColumn_) return "";
  shownCursorRow_ = wantCursorRow;
  shownCursorColumn_ = wantCursorColumn;
  std::string out = "\x1b[?25l" + body;
  if (wantCursorRow >= 0) {
    AppendCursorMove(out, wantCursorRow, wantCursorColumn);
    out += "\x1b[?25h";
  }
  return out;
}

void ConsoleRenderer::NoteTerminalHasRoom() {
  if (!AwaitsRoom()) return;
  roomSeen_ = true;
  roomSeenMs_ = MonotonicMs();
}

long long ConsoleRenderer::RetryInMs() const {
  if (!stalled_ || !roomSeen_) return -1;
  return std::max(0LL, roomSeenMs_ + kConsoleRedrawIntervalMs - MonotonicMs());
}

ConsoleRenderer::DrawResult ConsoleRenderer::Draw(int fd, const uint8_t* cells, int cursorRow, int cursorColumn,
                                                  bool force, const std::function<void()>& madeFrame,
                                                  std::string_view lead) {
  long long now = MonotonicMs();
  if ((!force && now - lastDrawMs_ < kConsoleRedrawIntervalMs) ||
      (stalled_ && (!roomSeen_ || now - roomSeenMs_ < kConsoleRedrawIntervalMs))) {
    pending_ = true;
    return DrawResult::kPostponed;
  }
  pending_ = false;
  std::string out = Frame(cells, cursorRow, cursorColumn);
  if (out.empty() && lead.empty()) return DrawResult::kUpToDate;
  out.insert(0, lead);
  lastDrawMs_ = now;
  if (madeFrame) madeFrame();
  // A terminal that cannot take the frame gets a whole new one once it has room again. It
  // is waited for only the first time: a terminal that stalled before and has some room
  // now is written what it takes, so a window that is slow to drain never costs the door
  // more than that one wait.
  roomSeen_ = false;
  if (!WriteToTerminal(fd, out, !stalled_)) {
    Invalidate();
    stalled_ = true;
    return DrawResult::kFailed;
  }
  stalled_ = false;
  return DrawResult::kDrawn;
}

std::string ConsoleRenderer::PictureLines(const uint8_t* cells) const {
  std::string out;
  AppendPictureLines(out, cells);
  return out;
}

void ConsoleRenderer::AppendPictureLines(std::string& out, const uint8_t* cells) const {
  const int rows = VisibleRows();
  const int columns = VisibleColumns();
  // Written straight onto out, blank rows too, and cut after the last row with text.
  out.reserve(out.size() + kFrameReserve);
  size_t lastFilled = out.size();
  for (int row = 0; row < rows; ++row) {
    const uint8_t* cell = cells + (ShownScreenRow(row) * kScreenColumns + ShownScreenColumn(row, 0)) * 2;
    int end = columns;
    while (end > 0 && IsPlainBlank(cell[(end - 1) * 2], cell[(end - 1) * 2 + 1])) --end;
    int attribute = -1;
    for (int column = 0; column < end; ++column) {
      if (cell[column * 2 + 1] != attribute) {
        attribute = cell[column * 2 + 1];
        AppendAttribute(out, static_cast<uint8_t>(attribute), linuxConsole_);
      }
      out += Cp437ToUtf8(cell[column * 2]);
    }
    out += "\x1b[0m\r\n";
    if (end > 0) lastFilled = out.size();
  }
  out.resize(lastFilled);
}

}  // namespace tocsinet
