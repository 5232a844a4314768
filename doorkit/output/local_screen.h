// Clearing the sysop's screen outside the emulator.
//
// Owns: ClearLocalScreen, the whole-screen clear that start-up and the local exit use
// before (or after) the emulator draws. Does not own: the emulator's own window clear.
#pragma once

namespace tocsinet {

// Blanks all 25 rows in attribute 7 (light grey on black), as DOS's CLS leaves them, and
// puts the hardware cursor at row 1, column 1. The emulator's cursor is not touched.
void ClearLocalScreen();

}  // namespace tocsinet
