// Owns: non-blocking reads and writes on one descriptor of the caller's line.
#include "platform/host/line_stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace tocsinet {

namespace {
// The host ignores SIGPIPE for good; anywhere else (a test, a library user) a pipe write
// must hold it back itself.
bool SigpipeIgnored() {
  struct sigaction current {};
  return sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A new description of the pipe or terminal fd reaches (info: its fstat). A pseudo-terminal
// is opened by its node under /dev/pts when that is the very same file: a new process's
// first look into /proc/self costs it 19 us before its first byte, the node 2. Anything else
// (a pipe, a serial terminal, another devpts than the one mounted there) through its
// /proc/self/fd link.
int OpenOwnDescription(int fd, const struct stat& info, int flags) {
  constexpr unsigned kFirstPtySlaveMajor = 136;
  constexpr unsigned kLastPtySlaveMajor = 143;
  const unsigned major = major(info.st_rdev);
  if (S_ISCHR(info.st_mode) && major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor) {
    const std::string node = "/dev/pts/" + std::to_string((major - kFirstPtySlaveMajor) * 256 + minor(info.st_rdev));
    struct stat there {};
    if (stat(node.c_str(), &there) == 0 && SameFile(there, info)) {
      int fresh = open(node.c_str(), flags);
      if (fresh >= 0 && fstat(fresh, &there) == 0 && SameFile(there, info)) return fresh;
      if (fresh >= 0) close(fresh);
    }
  }
  return open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
}
}  // namespace

bool LineStream::Attach(int fd, int access) {
  Release();
  guardSigpipe_ = !SigpipeIgnored();
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  inherited_ = fd;
  if (S_ISSOCK(info.st_mode)) {
    // Sockets take MSG_DONTWAIT on every call; the shared description stays as it is.
    socket_ = true;
    fd_ = fd;
    return true;
  }
  if (S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && isatty(fd))) {
    // A new description of the same pipe or terminal carries its own O_NONBLOCK, so the
    // BBS (which shares the inherited one) never sees its reads fail with EAGAIN.
    int fresh = OpenOwnDescription(fd, info, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fresh >= 0) {
      fd_ = fresh;
      owned_ = true;
      return true;
    }
    int old = fcntl(fd, F_GETFL);
    if (old >= 0 && (old & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, old | O_NONBLOCK) == 0) {
      savedFlags_ = old;
    }
    fd_ = fd;
    return true;
  }
  // Regular files and the like never block.
  fd_ = fd;
  return true;
}

void LineStream::TakeFrom(LineStream& other) noexcept {
  fd_ = other.fd_;
  inherited_ = other.inherited_;
  owned_ = other.owned_;
  socket_ = other.socket_;
  savedFlags_ = other.savedFlags_;
  guardSigpipe_ = other.guardSigpipe_;
  other.fd_ = other.inherited_ = other.savedFlags_ = -1;
  other.owned_ = other.socket_ = false;
}

void LineStream::Adopt(int fd) {
  Release();
  guardSigpipe_ = !SigpipeIgnored();
  struct stat info {};
  socket_ = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  fd_ = fd;
  inherited_ = fd;
  owned_ = true;
}

void LineStream::Release() {
  if (owned_ && fd_ >= 0) close(fd_);
  if (savedFlags_ >= 0 && inherited_ >= 0) fcntl(inherited_, F_SETFL, savedFlags_);
  fd_ = -1;
  inherited_ = -1;
  owned_ = false;
  socket_ = false;
  savedFlags_ = -1;
}

StreamResult LineStream::Read(unsigned char* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return StreamResult::Ended;
  for (;;) {
    ssize_t n = socket_ ? recv(fd_, buffer, size, MSG_DONTWAIT) : read(fd_, buffer, size);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return StreamResult::Done;
    }
    if (n == 0) return StreamResult::Ended;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return StreamResult::WouldBlock;
    return StreamResult::Ended;
  }
}

namespace {

// write() into a pipe nobody reads raises SIGPIPE; a socket is told not to with a flag, a
// pipe's signal is held back for the one call and taken away again if it came.
ssize_t WriteWithoutSigpipe(int fd, const unsigned char* buffer, size_t size) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t n = write(fd, buffer, size);
  int saved = errno;
  if (n < 0 && saved == EPIPE && !alreadyPending) {
    timespec noWait{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return n;
}

}  // namespace

StreamResult LineStream::Write(const unsigned char* buffer, size_t size, size_t& put) {
  put = 0;
  if (fd_ < 0) return StreamResult::Ended;
  for (;;) {
    ssize_t n = socket_         ? send(fd_, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                : guardSigpipe_ ? WriteWithoutSigpipe(fd_, buffer, size)
                                : write(fd_, buffer, size);
    if (n > 0) {
      put = static_cast<size_t>(n);
      return StreamResult::Done;
    }
    if (n == 0) return StreamResult::WouldBlock;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return StreamResult::WouldBlock;
    return StreamResult::Ended;
  }
}

}  // namespace tocsinet
