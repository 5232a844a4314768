// Owns: the host's monotonic clock.
#include "platform/host/host_clock.h"

namespace tocsinet {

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

long long HostCoarseMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long HostCoarseLagNs() {
  static const long long lag = [] {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) return 1000000000LL;
    // Its resolution is one of the kernel's ticks; one more covers an update in between.
    return 2 * (static_cast<long long>(resolution.tv_sec) * 1000000000LL + resolution.tv_nsec);
  }();
  return lag;
}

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

}  // namespace tocsinet
