// Whole art files to the caller.
//
// Owns: SendArtFile, the file chosen by the caller's display mode and sent through the kit.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"
