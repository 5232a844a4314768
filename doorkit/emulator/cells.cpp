// Owns: the cells of the text screen as the emulator reads and writes them, the held screen
// memory and the tally of what has been drawn.
#include "doorkit/emulator/cells.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/machine.h"

namespace tocsinet {

// The loops over cells below have no branch worth a fuzzer's notice, and under its coverage
// every turn of them would be a call: they are left out of it (only out of the coverage; the
// address sanitizer still checks every cell they write).
#if defined(__clang__)
#define TOCSINET_CELL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define TOCSINET_CELL_LOOP
#endif

namespace {

constexpr size_t kBytesPerRow = kScreenColumns * 2;

uint8_t* gHeldMemory = nullptr;
uint32_t gDrawn = 0;

// The held memory while a text is drawn, the machine's otherwise.
uint8_t* Memory() { return gHeldMemory != nullptr ? gHeldMemory : CurrentMachine().ScreenMemory(); }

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

// A run from offset of count cells, all on the screen.
bool RunOnScreen(int offset, size_t count) {
  return offset >= 0 && (offset & 1) == 0 &&
         count <= static_cast<size_t>(kScreenBytes - offset) / 2;
}

uint8_t* CellPointer(int row, int column) {
  return Memory() + (row - 1) * kBytesPerRow + (column - 1) * 2;
}

// count copies of the cell from at on, four cells to a store.
TOCSINET_CELL_LOOP void FillRun(uint8_t* at, Cell cell, size_t count) {
  const uint8_t four[8] = {cell.character, cell.attribute, cell.character, cell.attribute,
                           cell.character, cell.attribute, cell.character, cell.attribute};
  const size_t bytes = count * 2;
  size_t done = 0;
  for (; done + sizeof four <= bytes; done += sizeof four) std::memcpy(at + done, four, sizeof four);
  for (; done < bytes; done += 2) std::memcpy(at + done, four, 2);
}

}  // namespace

ScreenHold::ScreenHold() : previous_(gHeldMemory) { gHeldMemory = Memory(); }

ScreenHold::~ScreenHold() { gHeldMemory = previous_; }

uint32_t DrawnSoFar() { return gDrawn; }

Cell ReadCell(int row, int column) {
  if (!OnScreen(row, column)) return Cell{};
  const uint8_t* cell = CellPointer(row, column);
  return Cell{cell[0], cell[1]};
}

void WriteCellAt(int offset, Cell cell) {
  if (offset < 0 || offset > kScreenBytes - 2) return;
  uint8_t* memory = Memory();
  memory[offset] = cell.character;
  memory[offset + 1] = cell.attribute;
  ++gDrawn;
}

TOCSINET_CELL_LOOP void WriteCellRun(int offset, const uint8_t* text, size_t count, uint8_t attribute) {
  if (!RunOnScreen(offset, count)) return;
  uint8_t* at = Memory() + offset;
  for (size_t i = 0; i < count; ++i) {
    at[2 * i] = text[i];
    at[2 * i + 1] = attribute;
  }
  gDrawn += static_cast<uint32_t>(count);
}

void FillCellRun(int offset, Cell cell, size_t count) {
  if (!RunOnScreen(offset, count)) return;
  FillRun(Memory() + offset, cell, count);
  gDrawn += static_cast<uint32_t>(count);
}

TOCSINET_CELL_LOOP void FillCells(CellArea area, Cell cell) {
  if (!ClipToScreen(area)) return;
  const size_t width = static_cast<size_t>(area.right - area.left + 1);
  for (int row = area.top; row <= area.bottom; ++row) FillRun(CellPointer(row, area.left), cell, width);
  gDrawn += static_cast<uint32_t>(area.bottom - area.top + 1) * kRowDrawCost;
}

void ShiftCellsRight(int row, int fromColumn, int toColumn) {
  fromColumn = std::max(fromColumn, 1);
  toColumn = std::min(toColumn, kScreenColumns);
  if (row < 1 || row > kScreenRows || fromColumn >= toColumn) return;
  uint8_t* from = CellPointer(row, fromColumn);
  std::memmove(from + 2, from, static_cast<size_t>(toColumn - fromColumn) * 2);
  gDrawn += kRowDrawCost;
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
  gDrawn += kRowDrawCost;
}

TOCSINET_CELL_LOOP void ScrollCells(bool down, int lines, uint8_t attribute, CellArea area) {
  if (!ClipToScreen(area)) return;
  // The BIOS window scroll (INT 10h 06h up, 07h down) done on the held memory: art scrolls
  // once a line at the bottom of the window, and the machine hears of the change once per
  // text from LocalWrite.
  const int height = area.bottom - area.top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0 (or too many) blanks it all
  const int kept = height - lines;
  // Row by row, each copied whole onto another (rows never overlap), in the order that reads
  // every row before it is written over.
  const size_t width = static_cast<size_t>(area.right - area.left + 1) * 2;
  const std::ptrdiff_t step = down ? -static_cast<std::ptrdiff_t>(kBytesPerRow) : kBytesPerRow;
  const std::ptrdiff_t distance = lines * step;
  uint8_t* to = CellPointer(down ? area.bottom : area.top, area.left);
  if (width == kBytesPerRow) {
    // Whole rows (the usual case): a copy of known length, which the compiler makes a few
    // vector moves instead of a string move that takes long to start.
    for (int k = 0; k < kept; ++k, to += step) std::memcpy(to, to + distance, kBytesPerRow);
  } else {
    for (int k = 0; k < kept; ++k, to += step) std::memcpy(to, to + distance, width);
  }
  for (int k = 0; k < lines; ++k, to += step) FillRun(to, Cell{' ', attribute}, width / 2);
  gDrawn += static_cast<uint32_t>(height) * kRowDrawCost;
}

}  // namespace tocsinet
