// Text with colour codes in it, a repeated character, and the caller's cursor.
//
// Owns: SendColourText and SendColourLine (the code syntax below), ColourFromName,
// SendRepeated and MoveCaller. Does not own: the colour bytes of each display mode
// (SetColour, doorkit/output).
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <string>

#include "tocsinet/kit.h"
