// The local screen emulator: ANSI and AVATAR/0+ drawn into the text screen's memory.
//
// Owns: EmulateText, EmulateChar and the window operations they use. State lives in
// gKit.emulator and gKit.currentAttribute. Does not own: the status line rows below the
// window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tocsinet {

// Every byte of the text, in order, exactly as EmulateChar would take them one by one; a
// sequence left open at the end goes on with the next text.
void EmulateText(std::string_view text);
void EmulateChar(uint8_t code);
void ResetEmulator();
void SetWindow(int left, int top, int right, int bottom);
void ClampToWindow(int16_t& column, int16_t& row);
void ComputeCellOffset();
void ClearWindow();
void ScrollWindowUp();
void ScrollArea(int direction, int top, int left, int bottom, int right, int lines, int attribute);
void RepeatPattern(const std::string& pattern);

}  // namespace tocsinet
