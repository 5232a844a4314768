// The caller as facts a door can use, and the caller's time.
//
// Owns: CallerFacts and ReadCallerFacts (what every drop file says of the caller, the board
// and the sysop, beyond the session record), ReadDisplayMode, ReadMinutesLeft and
// AdjustMinutes.
// Does not own: the drop file's reading into gSession (doorkit/dropfile), the time check
// itself (doorkit/timing).
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"
