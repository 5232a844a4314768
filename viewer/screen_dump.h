// The screen as text, for the viewer's --dump.
//
// Owns: the dump's layout: 25 rows of 80 glyphs in UTF-8 (code page 437, control codes as
// their pictures), an empty line, 25 rows of character codes and 25 rows of attributes as
// two upper-case hex digits each with an empty line between, then "cursor ROW COL".
// Does not own: the glyph table (platform/cp437.h).
#pragma once

#include <cstdint>
#include <string>

std::string FormatScreenDump(const uint8_t* memory, int cursorRow, int cursorColumn);
