// Dual output and colour: every text to the caller and to the local screen.
//
// Owns: SendText, SendLine, LocalWrite, SetCursor, SetColour and ClearScreen, with the bytes
// each display mode gets. Does not own: the emulator that draws the local copy.
#pragma once

#include <string>

namespace tocsinet {

void SendText(const std::string& text);
void SendLine(const std::string& text);
void LocalWrite(const std::string& text);
void SetCursor(int row, int column);  // zero-based, the BIOS cursor call
void SetColour(int foreground, int background);
void ClearScreen();

}  // namespace tocsinet
