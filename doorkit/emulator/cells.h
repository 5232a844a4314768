// The emulator's screen layer: cells of the 80 x 25 text screen.
//
// Owns: reading and writing character-and-attribute cells in the machine's screen memory,
// runs of cells written at once, row shifts, rectangle fills and the BIOS rectangle scroll,
// all kept on the screen; holding the screen memory for the length of one text; the tally of
// what has been drawn (DrawnSoFar).
// Does not own: the window, the cursor or the attribute (interpreter.h), nor any byte
// parsing (parser.cpp). Rows and columns count from 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tocsinet {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
};

// A rectangle of cells, rows and columns from 1, both corners included.
struct CellArea {
  int top = 1, left = 1, bottom = 1, right = 1;
};

// While a text is drawn the emulator holds the screen memory, so that writing a cell is a
// store and not a call through the machine. Holds nest (a pattern repeat draws a text inside
// a text); each gives back what it found.
class ScreenHold {
 public:
  ScreenHold();
  ~ScreenHold();
  ScreenHold(const ScreenHold&) = delete;
  ScreenHold& operator=(const ScreenHold&) = delete;

 private:
  uint8_t* previous_;
};

Cell ReadCell(int row, int column);
// Writes one cell at a byte offset of screen memory (the emulator's cellOffset); an offset
// off the screen writes nothing.
void WriteCellAt(int offset, Cell cell);
// count characters from text in one attribute, from a byte offset on; the caller keeps the
// run on one row of the screen.
void WriteCellRun(int offset, const uint8_t* text, size_t count, uint8_t attribute);
// count copies of one cell from a byte offset on, kept on one row likewise.
void FillCellRun(int offset, Cell cell, size_t count);
// Every cell of the area becomes cell.
void FillCells(CellArea area, Cell cell);
// Cells from fromColumn to toColumn - 1 move one column right; the one at toColumn is lost.
void ShiftCellsRight(int row, int fromColumn, int toColumn);
// Cells from fromColumn + 1 to toColumn move one column left; toColumn becomes fill.
void ShiftCellsLeft(int row, int fromColumn, int toColumn, Cell fill);
// The BIOS window scroll over the area: lines 0 (or more than the area holds) blanks it.
void ScrollCells(bool down, int lines, uint8_t attribute, CellArea area);

// A row that a scroll, a fill or a shift moves or blanks costs about what drawing this many
// characters costs (a few short block moves against a store per character), and is counted
// so in the tally.
constexpr uint32_t kRowDrawCost = 8;
// How much has been drawn since the process started, in characters: one for each cell
// written on its own or in a run, kRowDrawCost for each row a block operation touched. It
// wraps; only differences mean anything.
uint32_t DrawnSoFar();

}  // namespace tocsinet
