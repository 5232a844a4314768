// Time accounting and the sysop's status line.
//
// Owns: StartClock, TimeCheck (the time field, the limit, the low-time warning, the whole
// status line) and ClearStatusArea, and the correction of the clock across midnight.
#pragma once

#include <cstdint>

#include "tocsinet/kit.h"

namespace tocsinet {

void StartClock();
void ClearStatusArea();
// Kit seconds from the tick count ticks until a time check could first do something
// different: show another minute, warn of the low time or end the call (0: it may at once).
// Reads nothing and changes nothing.
int32_t SecondsUntilTimeCheckActs(uint32_t ticks);
// Gives up the time slice until input comes or the time check could act (for a wait that
// watches nothing else).
void ReleaseUntilTimeCheckActs();
// The time field and the room's minutes while a child program runs (the machine's
// ChildTimeKeeper): as the time check shows them at the tick count ticks, which it does not
// read, and nothing else. Answers the tick count of the next minute to show, 0 for none.
uint32_t KeepTimeFieldWhileChildRuns(uint32_t ticks);

}  // namespace tocsinet
