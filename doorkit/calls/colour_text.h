// Text with colour codes in it, a repeated character, and the caller's cursor.
//
// Owns: SendColourText and SendColourLine (the code syntax below), ColourFromName,
// SendRepeated and MoveCaller. Does not own: the colour bytes of each display mode
// (SetColour, doorkit/output).
#pragma once

#include <string>

namespace tocsinet {

// Sends text in which a code in braces sets the colour, in every display mode (plain text
// drops the codes, ANSI and AVATAR send their colour codes):
//   {yellow}                 foreground only; the background stays
//   {bright yellow on blue}  foreground and background
//   {14 on 1}                PC colour numbers: foreground 0-15, background 0-7
//   {{                       a literal "{"  ("}" alone is a literal "}")
// Colour names: black 0, blue 1, green 2, cyan 3, red 4, magenta (or purple) 5, brown 6,
// grey (or gray) 7, yellow 14, white 15; "bright", "light" or "high" before one adds 8
// (bright blue 9), "dark" takes it away (dark grey 8, dark yellow 6). Case does not matter.
// A code that names no colour is sent as it stands, braces and all, so that the door's
// author sees it.
void SendColourText(const std::string& text);
void SendColourLine(const std::string& text);

// text with every "{" doubled, so that SendColourText shows it as it is: what a caller typed
// (a name, a line) put into a coloured text.
std::string WithoutColourCodes(const std::string& text);

// The PC colour number of a name as SendColourText reads it ("bright yellow", "14"), or -1.
int ColourFromName(const std::string& name);

// Sends c count times: as AVATAR's repeat (^Y c n, 255 at a time) where the caller has
// AVATAR, else as the characters themselves. Nothing for a count of 0 or less.
void SendRepeated(char c, int count);

// Moves the caller's cursor (and the local one) to row and column, both from 1: ANSI's
// ESC [ r ; c H or AVATAR's ^V^H r c. A plain-text terminal has no cursor codes; nothing is sent.
void MoveCaller(int row, int column);

}  // namespace tocsinet
