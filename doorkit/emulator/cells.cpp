// Owns: the cells of the text screen as the emulator reads and writes them.
#include "doorkit/emulator/cells.h"

#include <algorithm>
#include <cstring>

#include "lowlevel/console/console.h"
#include "platform/machine.h"

namespace {

constexpr int kBytesPerRow = kScreenColumns * 2;

// The area cut down to the screen; false when nothing of it is left.
bool ClipToScreen(CellArea& area) {
  area.top = std::max(area.top, 1);
  area.left = std::max(area.left, 1);
  area.bottom = std::min(area.bottom, kScreenRows);
  area.right = std::min(area.right, kScreenColumns);
  return area.top <= area.bottom && area.left <= area.right;
}

bool OnScreen(int row, int column) {
  return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
}

uint8_t* CellPointer(int row, int column) {
  return TheMachine().ScreenMemory() + (row - 1) * kBytesPerRow + (column - 1) * 2;
}

}  // namespace

Cell ReadCell(int row, int column) {
  if (!OnScreen(row, column)) return Cell{};
  const uint8_t* cell = CellPointer(row, column);
  return Cell{cell[0], cell[1]};
}

void WriteCellAt(int offset, Cell cell) {
  if (offset < 0 || offset > kScreenBytes - 2) return;
  uint8_t* memory = TheMachine().ScreenMemory();
  memory[offset] = cell.character;
  memory[offset + 1] = cell.attribute;
}

void FillCells(CellArea area, Cell cell) {
  if (!ClipToScreen(area)) return;
  for (int row = area.top; row <= area.bottom; ++row) {
    uint8_t* at = CellPointer(row, area.left);
    for (int column = area.left; column <= area.right; ++column, at += 2) {
      at[0] = cell.character;
      at[1] = cell.attribute;
    }
  }
}

void ShiftCellsRight(int row, int fromColumn, int toColumn) {
  fromColumn = std::max(fromColumn, 1);
  toColumn = std::min(toColumn, kScreenColumns);
  if (row < 1 || row > kScreenRows || fromColumn >= toColumn) return;
  uint8_t* from = CellPointer(row, fromColumn);
  std::memmove(from + 2, from, static_cast<size_t>(toColumn - fromColumn) * 2);
}

void ShiftCellsLeft(int row, int fromColumn, int toColumn, Cell fill) {
  fromColumn = std::max(fromColumn, 1);
  toColumn = std::min(toColumn, kScreenColumns);
  if (row < 1 || row > kScreenRows || fromColumn > toColumn) return;
  uint8_t* from = CellPointer(row, fromColumn);
  std::memmove(from, from + 2, static_cast<size_t>(toColumn - fromColumn) * 2);
  uint8_t* last = CellPointer(row, toColumn);
  last[0] = fill.character;
  last[1] = fill.attribute;
}

void ScrollCells(bool down, int lines, uint8_t attribute, CellArea area) {
  if (!ClipToScreen(area)) return;
  // INT 10h 06h/07h take zero-based corners.
  BiosScrollWindow(down, lines, attribute, area.top - 1, area.left - 1, area.bottom - 1,
                   area.right - 1);
}
