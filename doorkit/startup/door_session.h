// A door's session start: its names, the kit's tables filled for the caller, and the start.
//
// Owns: DoorIdentity, FillDoorKitTables and StartDoorSession: what every door does between
// reading the drop file and its own first words to the caller.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <string>
#include <vector>

#include "tocsinet/kit.h"
#include "doorkit/state/kit_state.h"
