// Owns: the emulator's text window and the operations over it: setting it, forcing a
// position into it, the cursor's cell offset, clearing, scrolling and the area scroll.
// Does not own: the status-line rows below the window, which nothing here touches.
#include <algorithm>

#include "doorkit/emulator/cells.h"
#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/interpreter.h"
#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

namespace tocsinet {

void SetWindow(int left, int top, int right, int bottom) {
  EmulatorState& emu = gKit.emulator;
  emu.windowLeft = 1;
  emu.windowTop = 1;
  emu.windowRight = kScreenColumns;
  emu.windowBottom = kScreenRows;
  emu.bytesPerRow = kScreenColumns * 2;
  emu.pageOffset = 0;
  // A window reaching left of column 1 or above row 1 would put cells before the start of
  // screen memory, so it is refused like one off the right or bottom edge.
  if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= kScreenColumns &&
      bottom <= kScreenRows) {
    emu.windowLeft = static_cast<int16_t>(left);
    emu.windowTop = static_cast<int16_t>(top);
    emu.windowRight = static_cast<int16_t>(right);
    emu.windowBottom = static_cast<int16_t>(bottom);
  }
  emu.cursorColumn = emu.savedColumn = emu.windowLeft;
  emu.cursorRow = emu.savedRow = emu.windowTop;
  ComputeCellOffset();
}

void ClampToWindow(int16_t& column, int16_t& row) {
  const EmulatorState& emu = gKit.emulator;
  column = std::clamp(column, emu.windowLeft, emu.windowRight);
  row = std::clamp(row, emu.windowTop, emu.windowBottom);
}

void ComputeCellOffset() {
  EmulatorState& emu = gKit.emulator;
  emu.cellOffset = static_cast<int16_t>((emu.cursorRow - 1) * emu.bytesPerRow +
                                        emu.cursorColumn * 2 + emu.pageOffset - 2);
}

void ClearWindow() {
  ScrollCells(false, 0, static_cast<uint8_t>(gKit.currentAttribute & 0xFF), WindowArea());
  EmulatorState& emu = gKit.emulator;
  emu.cursorColumn = emu.windowLeft;
  emu.cursorRow = emu.windowTop;
  ComputeCellOffset();
}

void ScrollWindowUp() {
  ScrollCells(false, 1, static_cast<uint8_t>(gKit.currentAttribute & 0xFF), WindowArea());
}

void ScrollArea(int direction, int top, int left, int bottom, int right, int lines,
                int attribute) {
  if (lines == 0) lines = gKit.lastTextRow;
  // Whoever calls, the emulator's drawing stays inside its window.
  const EmulatorState& emu = gKit.emulator;
  CellArea area{std::max(top, static_cast<int>(emu.windowTop)),
                std::max(left, static_cast<int>(emu.windowLeft)),
                std::min(bottom, static_cast<int>(emu.windowBottom)),
                std::min(right, static_cast<int>(emu.windowRight))};
  if (area.top > area.bottom || area.left > area.right) return;
  ScrollCells(direction == 1, lines, static_cast<uint8_t>(attribute & 0xFF), area);
}

}  // namespace tocsinet
