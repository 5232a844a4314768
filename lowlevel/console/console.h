// Console services below the ordinary screen and keyboard operations.
//
// Owns: the BIOS keyboard reads and the Alt test, the tick clock and tick waits, the
// display-adapter detection, direct writes into text screen memory, the BIOS window
// scroll, the hardware cursor, the ordinary keyboard read, and the number parser.
// Does not own: the screen emulator (doorkit/emulator) or the status line (doorkit/timing).
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// The low-level services' own state, one record for the process.
struct LowLevelState {
  uint16_t screenSegment = 0;  // 0 until set or chosen by the first VideoWrite
  uint16_t retracePort = 0;    // 3DAh on a colour adapter without an EGA or VGA BIOS
  int16_t adapterAnswer = 0;   // the first DetectVideoAdapter answer
  int16_t releaseSelector = -1;  // which release ReleaseTimeSlice runs; -1 = the probe
};

extern LowLevelState gLowLevel;

// 0 while an Alt key is held down, -1 otherwise.
int16_t TestAltKey();
// 0 when no key is waiting; else takes it: the character code 1 to 255, or minus the scan
// code for an extended key.
int16_t BiosReadKey();
// Sets waiting to -1 when a key is in the BIOS buffer (left there), else 0.
void BiosKeyWaiting(int16_t& waiting);
// The 32-bit tick count since midnight.
uint32_t BiosTicks();
// Returns after |n| changes of the tick count, asleep; 0 returns at once.
void WaitTicks(int32_t n);
// The code 0 to 255 at a 1-based position, or -1 outside the text.
int16_t CharCodeAt(const std::string& text, int32_t position);
void SetVideoSegment(uint16_t segment);
// The adapter answer 1 to 11, found once and kept.
int16_t DetectVideoAdapter();
// Stores the text with the attribute straight into screen memory from (row, column) on,
// running on into the next row past column 80; the cursor does not move.
void VideoWrite(const std::string& text, int row, int column, int attribute);
// A 32-bit number read from a text: blanks, a minus sign, decimal digits, or &H and hex.
int32_t ParseNumber(const std::string& text);

// The BIOS window scroll (INT 10h functions 06h up and 07h down): lines 0 blanks the
// rectangle; rows and columns are zero-based and inclusive.
void BiosScrollWindow(bool down, int lines, uint8_t attribute, int top, int left, int bottom,
                      int right);
// The BIOS cursor call: zero-based row and column on page 0.
void BiosSetCursor(int row, int column);

// The ordinary keyboard read: one key or empty, never waiting; an extended key (or an Alt
// combination) is NUL followed by its scan code.
std::string ReadLocalKey();

}  // namespace tocsinet
