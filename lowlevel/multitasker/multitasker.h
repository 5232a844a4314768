// The multitasker probe and the time-slice release.
//
// Owns: which environment the program runs under and how to give up the rest of a time
// slice to it. Does not own: when the kit releases (doorkit/input).
#pragma once

#include <cstdint>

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
