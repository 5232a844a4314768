// The AVATAR pattern repeat: the expansion of a pattern and its drawing, both bounded.
//
// Owns: replacing each group ^V ^Y m, m bytes, c inside a pattern by its bytes repeated c
// times, rescanning what the replacement brings; the allowance of what one pattern repeat
// may draw in all.
// Does not own: the parser states that collect the pattern (avatar.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tocsinet {

// What one pattern repeat may draw in all, the groups inside its pattern and the repeats that
// start while it is drawn included, counted in characters: one for every byte it hands to the
// parser, and the screen layer's tally of what those bytes drew (cells.h: a cell a character,
// a row that a scroll, clear or fill moves or blanks kRowDrawCost). The rest is dropped.
//
// Past a few screens, more drawing only draws over what the repeat drew itself, so the bound
// is set by what real art needs: the largest repeat in a collection of 210 pieces of ANSI and
// AVATAR art draws 466,194 characters (a piece of ANSI art whose code page 437 characters read
// as ^V ^Y, with line feeds in its pattern that scroll the window 1,583 times); every other
// repeat of the art draws at most 255. The allowance is twice the largest, rounded up, so all
// of them draw whole, and a repeat costs at most about half a millisecond of processor time,
// whatever its pattern holds.
constexpr int32_t kMaxRepeatDraw = 940000;
// How deep a pattern repeat may start inside the drawing of another.
constexpr int kMaxRepeatDepth = 8;

// Inside a pattern repeat: whether its allowance has any drawing left, with what has been drawn
// since the last look counted. Outside one: true. Once it answers false nothing more of the
// repeat is drawn: the parser stops taking its bytes and a plain repeat inside it stops.
bool RepeatMayGoOn();

// The pattern with its groups replaced, at most room bytes of it; the bytes the replacements
// wrote are added to work, and no more than room of them are written: a group whose copies
// form new groups and give nothing to draw cannot keep the expansion going for ever. When the
// room or the work is spent, the pattern ends where the expansion stands.
std::string ExpandPattern(const std::string& pattern, size_t room, size_t& work);

}  // namespace tocsinet
