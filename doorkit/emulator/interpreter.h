// The emulator's interpreter layer: what each command does to the cursor, the attribute
// and the cells inside the window.
//
// Owns: drawing a character with wrap, scroll and insert mode, the cursor moves (always
// forced into the window), erasing, inserting and deleting cells, the attribute changes.
// Does not own: which bytes mean which command (parser.cpp, avatar.cpp) or how cells are
// stored (cells.h). State: gKit.emulator and gKit.currentAttribute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/emulator/cells.h"

namespace tocsinet {

CellArea WindowArea();
// A blank in the current attribute.
Cell BlankCell();

// Draws the byte as a character at the cursor in the current attribute and advances,
// wrapping at the window's right edge and scrolling at its bottom. In insert mode the rest
// of the row first moves one cell right.
void DrawCharacter(uint8_t code);
// The same without the insert-mode shift: the plain repeat draws this way.
void PutCharacter(uint8_t code);
// Bytes without control codes, each drawn as DrawCharacter draws it, a row's piece at a time.
void DrawText(const uint8_t* text, size_t count);
// count copies of the character, drawn as PutCharacter draws them.
void RepeatCharacter(uint8_t code, int count);
// The cells from the cursor to the window's right edge (at least one).
int CellsLeftOnRow();

void CarriageReturn();
void LineFeed();
void Backspace();
void Tab();
void FormFeed();

// The cursor to a screen position, forced into the window.
void MoveCursorTo(int row, int column);
void MoveCursorBy(int rows, int columns);
void SaveCursor();
void RestoreCursor();

// Cells from the cursor to the window's right edge become blanks; the cursor stays.
void EraseToEndOfLine();
// The cell under the cursor goes; the rest of the row moves left.
void DeleteCharacter();
// The rectangle from the cursor to lines rows below and columns columns right of it (that
// corner forced into the window) becomes the cell; the cursor stays.
void FillAreaFromCursor(int lines, int columns, Cell cell);
// AVATAR area scroll: the corners forced into the window, lines 0 meaning the last text row.
void ScrollAreaInWindow(int direction, int lines, int top, int left, int bottom, int right);

void SetAttribute(int attribute);
void SetBlink();
// ANSI select graphic rendition over a list of parameters (an empty list means 0).
void SetGraphicRendition(const int16_t* parameters, int count);
void SetInsertMode(bool on);

}  // namespace tocsinet
