// A wall clock a test can set back and on while a program runs, without touching the
// machine's own: preloaded into the program, it adds the seconds written in the file that
// TOCSINET_TEST_WALL_CLOCK_SHIFT names to every reading of the real-time clock. The
// monotonic clock is left alone, as a step of the system clock leaves it.
//
// Owns: the shifted clock_gettime, gettimeofday and time. Does not own: what the test does
// with them.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

long ShiftSeconds() {
  const char* path = std::getenv("TOCSINET_TEST_WALL_CLOCK_SHIFT");
  if (path == nullptr) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

bool IsWallClock(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }

int RealClock(clockid_t id, timespec* ts) { return static_cast<int>(syscall(SYS_clock_gettime, id, ts)); }

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
  int result = RealClock(id, ts);
  if (result == 0 && IsWallClock(id)) ts->tv_sec += ShiftSeconds();
  return result;
}

extern "C" int gettimeofday(timeval* tv, void*) {
  timespec now{};
  int result = clock_gettime(CLOCK_REALTIME, &now);
  if (result == 0 && tv != nullptr) {
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
  }
  return result;
}

extern "C" time_t time(time_t* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (out != nullptr) *out = now.tv_sec;
  return now.tv_sec;
}
