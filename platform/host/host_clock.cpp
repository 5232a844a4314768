// Owns: the host's monotonic clock.
#include "platform/host/host_clock.h"

// Reads the monotonic clock in one place, from which the nanosecond and millisecond counts derive;
// AddNs only does arithmetic.
timespec HostMonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

long long HostMonotonicNs() {
  timespec now = HostMonotonicNow();
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long HostMonotonicMs() { return HostMonotonicNs() / 1000000; }

timespec AddNs(timespec t, long long ns) {
  t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec += static_cast<long>(ns % 1000000000LL);
  // Two parts each under a second need at most one carry: 700000000 + 600000000 becomes 1 s and
  // 300000000 ns.
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}
