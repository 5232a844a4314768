// The host's own sense of elapsed time.
//
// Owns: the one monotonic clock every part of the host measures waits, timeouts and
// redraw intervals with. A step of the wall clock (the sysop setting it, a time server,
// daylight saving) never moves it.
// Does not own: the BIOS tick count (host_machine), which is this clock anchored to the
// local time of day.
#pragma once

#include <time.h>

namespace tocsinet {

// Nanoseconds of the monotonic clock.
long long HostMonotonicNs();
// Milliseconds of the monotonic clock.
long long HostMonotonicMs();
// The monotonic clock as a timespec, for absolute-deadline sleeps.
timespec HostMonotonicNow();
// The monotonic clock as the kernel last stored it (a few milliseconds behind at most, see
// HostCoarseLagNs), read for next to nothing: for the looks a busy door takes on every key.
long long HostCoarseMonotonicNs();
// How far the coarse clock may be behind the monotonic clock.
long long HostCoarseLagNs();
// t moved on by ns nanoseconds (ns >= 0).
timespec AddNs(timespec t, long long ns);

}  // namespace tocsinet
