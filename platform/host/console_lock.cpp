// Owns: the console terminal's lock: flock on a private open of the device.
#include "platform/host/console_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tocsinet {

ConsoleLockAnswer TakeConsoleLock(const std::string& path, int& lockFd) {
  lockFd = -1;
  // Read-only and non-blocking: opening a serial terminal must not wait for its carrier, and
  // the lock needs no more. The lock is on the device's inode, so every door that opens the
  // terminal by any name meets it.
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ConsoleLockAnswer::NotLockable;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? ConsoleLockAnswer::HeldByAnother : ConsoleLockAnswer::NotLockable;
  }
  lockFd = fd;
  return ConsoleLockAnswer::Taken;
}

void ReleaseConsoleLock(int& lockFd) {
  if (lockFd < 0) return;
  close(lockFd);
  lockFd = -1;
}

}  // namespace tocsinet
