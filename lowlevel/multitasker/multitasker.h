// The multitasker probe and the time-slice release.
//
// Owns: which environment the program runs under and how to give up the rest of a time
// slice to it. Does not own: when the kit releases (doorkit/input).
#pragma once

#include <cstdint>

namespace tocsinet {

enum MultitaskerKind : int16_t {
  kMultitaskerDos = 0,
  kMultitaskerWindows = 1,
  kMultitaskerDesqview = 2,
  kMultitaskerDoubleDos = 3,
  kMultitaskerPcMos = 4,
  kMultitaskerOs2 = 5,
};

// Runs every test again, in order, and sets the release selector to the environment's call.
int16_t DetectMultitasker();
// Gives up the rest of the time slice (on the host: sleeps until input or the next tick).
// Before the first probe it runs the probe instead.
void ReleaseTimeSlice();
// ReleaseTimeSlice for a caller that, having read the tick count readAt, will act no
// differently for kitSeconds kit seconds (0 or less: it may act at the next tick), so that
// the machine may sleep through the ticks in between. A kit second starts at a multiple of
// 18 ticks; a plan past midnight ends at midnight, when the readings start again.
void ReleaseTimeSliceUntil(uint32_t readAt, int32_t kitSeconds);

}  // namespace tocsinet
