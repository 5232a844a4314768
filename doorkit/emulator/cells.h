// The emulator's screen layer: cells of the 80 x 25 text screen.
//
// Owns: reading and writing character-and-attribute cells in the machine's screen memory,
// row shifts, rectangle fills and the BIOS rectangle scroll, all kept on the screen.
// Does not own: the window, the cursor or the attribute (interpreter.h), nor any byte
// parsing (parser.cpp). Rows and columns count from 1.
#pragma once

#include <cstdint>

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
};

// A rectangle of cells, rows and columns from 1, both corners included.
struct CellArea {
  int top = 1, left = 1, bottom = 1, right = 1;
};

Cell ReadCell(int row, int column);
// Writes one cell at a byte offset of screen memory (the emulator's cellOffset); an offset
// off the screen writes nothing.
void WriteCellAt(int offset, Cell cell);
// Every cell of the area becomes cell.
void FillCells(CellArea area, Cell cell);
// Cells from fromColumn to toColumn - 1 move one column right; the one at toColumn is lost.
void ShiftCellsRight(int row, int fromColumn, int toColumn);
// Cells from fromColumn + 1 to toColumn move one column left; toColumn becomes fill.
void ShiftCellsLeft(int row, int fromColumn, int toColumn, Cell fill);
// The BIOS window scroll over the area: lines 0 (or more than the area holds) blanks it.
void ScrollCells(bool down, int lines, uint8_t attribute, CellArea area);
