// Keys from both sides and the sysop's hot keys.
//
// Owns: PollHotKeys and its key table, KeyWaiting, WaitForKey with the idle watch,
// ReadKeyNow and GetKey, and the carrier watch of the waits that take no keys.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

void PollHotKeys();

// The caller's next byte, left in the driver, when a pass of the key wait at the tick count
// ticks would find nothing to do but take it: the count still reads ticks, no key is in the
// keyboard buffer, Alt is up and the carrier is there. -1 otherwise, and nothing is touched.
// For a reader that has just come out of GetKey at that count and takes a run of the
// caller's waiting keys without the whole wait before each one.
int QuietCallerByte(uint32_t ticks);

// The idle watch of a key wait. The idle time runs from gKit.waitStartSeconds; a chat or
// shell run by a hot key starts it again, and with it the warning.
struct IdleWatch {
  int32_t since = 0;
  bool warned = false;
};
// Starts the idle time afresh: when a wait begins, and for every key from either side.
void RestartIdleWatch(IdleWatch& watch);
// The time check, then the inactivity warning 30 kit seconds before the end, and the end.
void CheckIdleWatch(IdleWatch& watch);
// Gives up the time slice until the time check or the idle watch could next act, or input.
void ReleaseUntilWaitActs(const IdleWatch& watch);

}  // namespace tocsinet
