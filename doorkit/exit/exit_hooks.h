// The door's own part in every end: its exit hooks and the exit status it chooses.
//
// Owns: AddDoorExitHook, SetDoorExitStatus, the reason each end is known by, and the last
// steps every end of the kit takes (the hooks run once, then the program's end).
// Does not own: the end sequences themselves (exit.cpp) or what the machine does at the end
// (platform/).
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// Why the kit ends the door, as its exit hooks are told.
enum class DoorEndReason : uint8_t {
  BackToBbs = 0,      // DoorExit: the door's own end
  CarrierLost = 1,    // the caller hung up
  TimeLimit = 2,      // the caller's time ran out
  Inactivity = 3,     // the caller typed nothing for too long
  SysopHangUp = 4,    // Alt-H
  SysopExit = 5,      // Alt-X
  SysopReturn = 6,    // Alt-R
  Terminated = 7,     // SIGTERM from the BBS, or another signal that ends a process
  InternalError = 8,  // something the kit could not handle went wrong (EndOnInternalError)
  NoDropFile = 9,     // ReadDropFile could not read the drop file: no session began
};

// A door's exit hook: run once on every end of the kit, in reverse order of registration,
// after the kit's exit steps (the caller's line is closed and the terminals are restored by
// then), before the program ends as exit() ends it. context is what the door registered.
using DoorExitHook = void (*)(DoorEndReason reason, void* context);

// Registers a hook; false when the table (32 hooks) is full.
bool AddDoorExitHook(DoorExitHook hook, void* context);
// The exit status of every end from now on (0 until a door sets another); a hook may set it
// too, as its reason says.
void SetDoorExitStatus(int status);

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
