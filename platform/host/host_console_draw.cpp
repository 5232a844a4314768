// Owns: drawing the 80 x 25 cells on the console's terminal: only the cells that changed since
// the last redraw, at most one redraw every few milliseconds, the code page 437 glyph of
// every byte, the PC's colours and blink, and the hardware cursor.
// Does not own: the terminal's modes (host_console.cpp) or what the cells hold.
//
// The terminal is driven with a handful of ECMA-48 controls that xterm, tmux and the Linux
// virtual console all know: CUP (CSI row;col H) to place, SGR (CSI ... m) for colours, DECTCEM
// (CSI ?25 h/l) for the cursor. Cells are compared with what was last sent, so a redraw
// costs bytes in proportion to what changed, never to what the kit wrote.
#include <sys/ioctl.h>

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/host/host_console.h"
#include "platform/host/host_console_terminal.h"
#include "platform/host/host_machine.h"
#include "platform/machine.h"

namespace {

// Redraws closer together than this are merged: a burst of output is one redraw.
constexpr long long kRedrawIntervalMs = 16;
// Unchanged cells between two changes are redrawn rather than jumped over when that is
// shorter than a cursor move.
constexpr int kLongestRedrawnGap = 4;
// How long a terminal that took no frame is left alone.
constexpr long long kStalledTerminalRestMs = 1000;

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

}  // namespace

void HostConsole::Changed() {
  dirty_ = true;
  Flush(false);
}

void HostConsole::Invalidate() { shownValid_ = false; }

void HostConsole::Flush(bool force) {
  if (fd_ < 0 || !impl_->raw) return;
  bool cellsChanged = !shownValid_ || std::memcmp(cells_, shown_, sizeof cells_) != 0;
  bool cursorChanged = cursorRow_ != shownCursorRow_ || cursorColumn_ != shownCursorColumn_;
  if (!cellsChanged && !cursorChanged) {
    dirty_ = false;
    return;
  }
  long long now = HostMonotonicMs();
  if (!force && now - lastFlushMs_ < kRedrawIntervalMs) return;
  if (now < impl_->stalledUntilMs) return;
  lastFlushMs_ = now;
  dirty_ = false;

  std::string out = "\x1b[?25l";
  if (!shownValid_) {
    // The terminal may have changed size (SIGWINCH) or been written over by a child.
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      impl_->rows = size.ws_row < kScreenRows ? size.ws_row : kScreenRows;
      impl_->columns = size.ws_col < kScreenColumns ? size.ws_col : kScreenColumns;
    } else {
      impl_->rows = kScreenRows;
      impl_->columns = kScreenColumns;
    }
    out += "\x1b[0m\x1b[2J";
    impl_->currentAttribute = -1;
  }
  for (int row = 0; row < impl_->rows; ++row) {
    const uint8_t* want = cells_ + row * kScreenColumns * 2;
    const uint8_t* have = shown_ + row * kScreenColumns * 2;
    auto differs = [&](int column) {
      return !shownValid_ || want[column * 2] != have[column * 2] || want[column * 2 + 1] != have[column * 2 + 1];
    };
    int column = 0;
    while (column < impl_->columns) {
      if (!differs(column)) {
        ++column;
        continue;
      }
      AppendCursorMove(out, row, column);
      // One run: the changed cells and any short unchanged gap up to the next change.
      while (column < impl_->columns) {
        if (!differs(column)) {
          int next = column;
          while (next < impl_->columns && !differs(next)) ++next;
          if (next == impl_->columns || next - column > kLongestRedrawnGap) break;
        }
        uint8_t attribute = want[column * 2 + 1];
        if (attribute != impl_->currentAttribute) {
          AppendAttribute(out, attribute, impl_->linuxConsole);
          impl_->currentAttribute = attribute;
        }
        out += Cp437ToUtf8(want[column * 2]);
        ++column;
      }
    }
  }
  bool cursorShown = cursorRow_ >= 0 && cursorRow_ < impl_->rows && cursorColumn_ >= 0 &&
                     cursorColumn_ < impl_->columns;
  if (cursorShown) {
    AppendCursorMove(out, cursorRow_, cursorColumn_);
    out += "\x1b[?25h";
  }
  std::memcpy(shown_, cells_, sizeof cells_);
  shownValid_ = true;
  shownCursorRow_ = cursorRow_;
  shownCursorColumn_ = cursorColumn_;
  // A terminal that cannot take the frame gets a whole new one, after a rest, so a stuck
  // window slows the door down only now and then.
  if (!WriteToTerminal(fd_, out)) {
    shownValid_ = false;
    impl_->stalledUntilMs = HostMonotonicMs() + kStalledTerminalRestMs;
  }
}
