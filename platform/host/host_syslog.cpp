// Owns: the syslog socket and its messages.
#include "platform/host/host_syslog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_signals.h"

namespace tocsinet {

namespace {

// LOG_USER | LOG_NOTICE, as syslog(3) would send it.
constexpr int kPriority = 8 + 5;
// A daemon that is busy gets this long to take a line before the door counts it as gone.
constexpr int kBusyWaitMs = 1000;

int ConnectAs(const std::string& path, int type) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A stream socket still connecting is connected enough to send to once it is writable.
    if (type == SOCK_STREAM && errno == EINPROGRESS) return fd;
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::string SyslogSocket::Path() {
  const char* value = std::getenv("TOCSINET_SYSLOG_SOCKET");
  return value != nullptr && *value != '\0' ? value : "/dev/log";
}

bool SyslogSocket::Connect(std::string& problem) {
  Close();
  path_ = Path();
  fd_ = ConnectAs(path_, SOCK_DGRAM);
  stream_ = false;
  if (fd_ < 0 && errno == EPROTOTYPE) {
    fd_ = ConnectAs(path_, SOCK_STREAM);
    stream_ = true;
  }
  if (fd_ < 0) {
    problem = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SyslogSocket::SendOnce(const std::string& message) {
  std::size_t done = 0;
  bool waited = false;
  while (done < message.size()) {
    ssize_t sent = send(fd_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      // A datagram goes whole or not at all; a stream may take it in parts.
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !waited) {
      waited = true;
      // A short wait in the host's loop, the door's other sources served meanwhile.
      EventLoop& loop = TheEventLoop();
      bool ready = false;
      {
        EventLoop::Scoped watch(loop, fd_, POLLOUT, [&ready](short) { ready = true; });
        // SIGTERM ends it too: the door's end must not wait on a busy log.
        loop.RunUntil([&ready] { return ready || gTerminateSignal != 0; }, HostMonotonicNs() + kBusyWaitMs * 1000000LL);
      }
      if (ready) continue;
      errno = EAGAIN;
    }
    return false;
  }
  return true;
}

bool SyslogSocket::Send(const std::string& text, std::string& problem) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string message = "<" + std::to_string(kPriority) + ">" + stamp + " tocsinet[" + std::to_string(getpid()) +
                        "]: " + text;
  // On a stream each message ends in a NUL, as syslog(3) ends it there.
  if (stream_) message += '\0';
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fd_ < 0 && !Connect(problem)) return false;
    if (SendOnce(message)) return true;
    problem = path_ + ": " + std::strerror(errno);
    // The daemon restarted (a new socket at the same path): once more on a new connection.
    Close();
  }
  return false;
}

void SyslogSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace tocsinet
