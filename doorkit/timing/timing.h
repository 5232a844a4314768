// Time accounting and the sysop's status line.
//
// Owns: StartClock, TimeCheck (the time field, the limit, the low-time warning, the whole
// status line) and ClearStatusArea, and the correction of the clock across midnight.
#pragma once

#include <cstdint>

void StartClock();
void TimeCheck(int16_t mode);
void ClearStatusArea();
// The kit clock as the time check counts it: kit seconds since the start's midnight, so a
// call that runs past midnight neither gains a day nor loses its time.
int32_t SessionClock();
