// The door's own part in every end: its exit hooks and the exit status it chooses.
//
// Owns: AddDoorExitHook, SetDoorExitStatus, the reason each end is known by, and the last
// steps every end of the kit takes (the hooks run once, then the program's end).
// Does not own: the end sequences themselves (exit.cpp) or what the machine does at the end
// (platform/).
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// The reason the current end is known by, BackToBbs until an end names another.
DoorEndReason CurrentDoorEndReason();
// Names the reason of the end under way, unless an earlier end has named one already.
void NoteDoorEndReason(DoorEndReason reason);
// Whether the last steps of an end have begun: the door's hooks, or its static destructors
// after them. A send then goes nowhere and starts no end of its own (no time limit, no
// message for a call out of order).
bool DoorEndBegun();
// The last steps of every end: the hooks (once), then the program's end with the door's
// status. The machine bounds the whole of it: a hook that hangs does not keep the node.
[[noreturn]] void FinishDoorEnd();
// A session starts: no end is under way (a process that runs the kit more than once, as a
// test does, starts each with its hooks and status as they are).
void ForgetEndUnderWay();
// For tests on one process: no hooks, status 0, no end under way.
void ForgetDoorExitHooks();

}  // namespace tocsinet
