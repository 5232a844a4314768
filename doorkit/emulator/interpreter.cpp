// Owns: the effect of every emulator command on the cursor, the attribute and the cells.
#include "doorkit/emulator/interpreter.h"

#include <algorithm>

#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

EmulatorState& Emu() { return gKit.emulator; }

uint8_t CurrentAttribute() { return static_cast<uint8_t>(gKit.currentAttribute & 0xFF); }

// The cursor has just left the last column: to the start of the next row, scrolling the
// window when that row is past its bottom. The wrap is immediate, as on the PC console.
void WrapIfPastRight() {
  EmulatorState& emu = Emu();
  if (emu.cursorColumn <= emu.windowRight) return;
  emu.cursorColumn = emu.windowLeft;
  LineFeed();
}

// The cells from the cursor to the window's right edge: a run never goes past it.
size_t RoomOnRow() {
  const EmulatorState& emu = Emu();
  return static_cast<size_t>(emu.windowRight - emu.cursorColumn + 1);
}

// The cursor has just been moved count cells right by a run that stayed on its row.
void AdvanceBy(size_t count) {
  EmulatorState& emu = Emu();
  emu.cellOffset = static_cast<int16_t>(emu.cellOffset + 2 * static_cast<int>(count));
  emu.cursorColumn = static_cast<int16_t>(emu.cursorColumn + static_cast<int>(count));
  if (emu.cursorColumn > emu.windowRight) WrapIfPastRight();
}

}  // namespace

CellArea WindowArea() {
  const EmulatorState& emu = Emu();
  return CellArea{emu.windowTop, emu.windowLeft, emu.windowBottom, emu.windowRight};
}

Cell BlankCell() { return Cell{' ', CurrentAttribute()}; }

void PutCharacter(uint8_t code) {
  EmulatorState& emu = Emu();
  WriteCellAt(emu.cellOffset, Cell{code, CurrentAttribute()});
  emu.cellOffset = static_cast<int16_t>(emu.cellOffset + 2);
  ++emu.cursorColumn;
  if (emu.cursorColumn > emu.windowRight) WrapIfPastRight();
}

void DrawCharacter(uint8_t code) {
  const EmulatorState& emu = Emu();
  if (emu.insertMode == 1) ShiftCellsRight(emu.cursorRow, emu.cursorColumn, emu.windowRight);
  PutCharacter(code);
}

void DrawText(const uint8_t* text, size_t count) {
  // Insert mode moves the rest of the row for every character: one at a time.
  if (Emu().insertMode == 1) {
    for (size_t i = 0; i < count; ++i) DrawCharacter(text[i]);
    return;
  }
  while (count > 0) {
    const size_t piece = std::min(count, RoomOnRow());
    WriteCellRun(Emu().cellOffset, text, piece, CurrentAttribute());
    AdvanceBy(piece);
    text += piece;
    count -= piece;
  }
}

int CellsLeftOnRow() { return static_cast<int>(RoomOnRow()); }

void RepeatCharacter(uint8_t code, int count) {
  size_t left = count > 0 ? static_cast<size_t>(count) : 0;
  while (left > 0) {
    const size_t piece = std::min(left, RoomOnRow());
    FillCellRun(Emu().cellOffset, Cell{code, CurrentAttribute()}, piece);
    AdvanceBy(piece);
    left -= piece;
  }
}

void CarriageReturn() {
  Emu().cursorColumn = Emu().windowLeft;
  ComputeCellOffset();
}

void LineFeed() {
  EmulatorState& emu = Emu();
  if (emu.cursorRow < emu.windowBottom) {
    ++emu.cursorRow;
  } else {
    emu.cursorRow = emu.windowBottom;
    ScrollWindowUp();
  }
  ComputeCellOffset();
}

void Backspace() {
  EmulatorState& emu = Emu();
  if (emu.cursorColumn <= emu.windowLeft) return;
  --emu.cursorColumn;
  ComputeCellOffset();
  WriteCellAt(emu.cellOffset, BlankCell());
}

void Tab() {
  EmulatorState& emu = Emu();
  // Tab stops every eight columns: 8, 16, 24 ... (from column 1 the cursor goes to 8).
  int column = (emu.cursorColumn / 8) * 8 + 8;
  if (column > emu.windowRight) column = emu.windowRight;
  emu.cursorColumn = static_cast<int16_t>(column);
  ComputeCellOffset();
}

void FormFeed() {
  gKit.currentAttribute = 3;
  ClearWindow();
}

void MoveCursorTo(int row, int column) {
  EmulatorState& emu = Emu();
  // Far outside values are cut to the 16-bit range first; the window does the rest.
  auto narrow = [](int value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
  };
  int16_t newColumn = narrow(column), newRow = narrow(row);
  ClampToWindow(newColumn, newRow);
  emu.cursorColumn = newColumn;
  emu.cursorRow = newRow;
  ComputeCellOffset();
}

void MoveCursorBy(int rows, int columns) {
  MoveCursorTo(Emu().cursorRow + rows, Emu().cursorColumn + columns);
}

void SaveCursor() {
  Emu().savedColumn = Emu().cursorColumn;
  Emu().savedRow = Emu().cursorRow;
}

void RestoreCursor() { MoveCursorTo(Emu().savedRow, Emu().savedColumn); }

void EraseToEndOfLine() {
  const EmulatorState& emu = Emu();
  FillCells(CellArea{emu.cursorRow, emu.cursorColumn, emu.cursorRow, emu.windowRight},
            BlankCell());
}

void DeleteCharacter() {
  const EmulatorState& emu = Emu();
  ShiftCellsLeft(emu.cursorRow, emu.cursorColumn, emu.windowRight, BlankCell());
}

void FillAreaFromCursor(int lines, int columns, Cell cell) {
  const EmulatorState& emu = Emu();
  int16_t right = static_cast<int16_t>(emu.cursorColumn + columns);
  int16_t bottom = static_cast<int16_t>(emu.cursorRow + lines);
  ClampToWindow(right, bottom);
  FillCells(CellArea{emu.cursorRow, emu.cursorColumn, bottom, right}, cell);
}

void ScrollAreaInWindow(int direction, int lines, int top, int left, int bottom, int right) {
  int16_t topRow = static_cast<int16_t>(top), leftColumn = static_cast<int16_t>(left);
  int16_t bottomRow = static_cast<int16_t>(bottom), rightColumn = static_cast<int16_t>(right);
  ClampToWindow(leftColumn, topRow);
  ClampToWindow(rightColumn, bottomRow);
  ScrollArea(direction, topRow, leftColumn, bottomRow, rightColumn, lines, CurrentAttribute());
}

void SetAttribute(int attribute) { gKit.currentAttribute = static_cast<int16_t>(attribute & 0xFF); }

void SetBlink() { SetAttribute(CurrentAttribute() | 0x80); }

void SetGraphicRendition(const int16_t* parameters, int count) {
  static const int16_t kReset = 0;
  if (count == 0) {
    parameters = &kReset;
    count = 1;
  }
  const EmulatorState& emu = Emu();
  int attribute = CurrentAttribute();
  for (int i = 0; i < count; ++i) {
    const int p = parameters[i];
    if (p == 0) {
      attribute = 0x07;
    } else if (p == 1) {
      attribute |= 0x08;  // bright foreground
    } else if (p == 5) {
      attribute |= 0x80;  // blink
    } else if (p == 7) {
      // Reverse video: the foreground and background colours change places; the bright
      // and blink bits stay where they are.
      attribute = (attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute & 0x70) >> 4);
    } else if (p >= 30 && p <= 37) {
      attribute = (attribute & 0xF8) | emu.ansiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      attribute = (attribute & 0x8F) | (emu.ansiToPc[p - 40] << 4);
    }
  }
  SetAttribute(attribute);
}

void SetInsertMode(bool on) { Emu().insertMode = on ? 1 : 0; }

}  // namespace tocsinet
