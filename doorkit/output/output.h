// Dual output and colour: every text to the caller and to the local screen.
//
// Owns: SendText, SendLine, LocalWrite, SetCursor, SetColour and ClearScreen, with the bytes
// each display mode gets. Does not own: the emulator that draws the local copy.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <string>

#include "tocsinet/kit.h"
