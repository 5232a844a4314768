// Owns: connecting to where the BBS listens, within a bounded time.
#include "platform/host/line_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_signals.h"

namespace tocsinet {

namespace {

// The BBS listens on the same machine (or its own network): a connection that takes longer
// than this is not coming, and the session must end within a second of the start.
constexpr int kConnectMs = 700;

// Connects fd (non-blocking) to address by the deadline; answers 0 or an errno value
// (ECANCELED when the BBS asked the door to end meanwhile: that is not waited out either).
int ConnectBy(int fd, const sockaddr* address, socklen_t length, long long deadline) {
  for (;;) {
    if (gTerminateSignal) return ECANCELED;
    if (connect(fd, address, length) == 0) return 0;
    int error = errno;
    if (error == EINTR) continue;
    // A Unix listener whose queue is full answers EAGAIN; try again while there is time.
    if (error == EAGAIN) {
      if (HostMonotonicMs() >= deadline) return ETIMEDOUT;
      // A pause in the host's loop: a signal ends it as it ends every wait.
      TheEventLoop().Turn(std::min(deadline, HostMonotonicMs() + 10) * 1000000LL);
      continue;
    }
    if (error != EINPROGRESS) return error;
    break;
  }
  // The connection's end is one of the loop's sources while it is made, beside every other
  // (the signals' descriptor among them, so a SIGTERM between the look and the wait ends it).
  EventLoop& loop = TheEventLoop();
  bool answered = false;
  EventLoop::Scoped watch(loop, fd, POLLOUT, [&answered](short) { answered = true; });
  loop.RunUntil([&answered] { return answered || gTerminateSignal != 0; }, deadline * 1000000LL);
  if (gTerminateSignal) return ECANCELED;
  if (!answered) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

std::string DescribeConnectError(int error) {
  if (error == ECANCELED) return "not connected: the door was asked to end first";
  return std::string("cannot connect: ") + std::strerror(error);
}

int ConnectTcp(const LineSetting& line, long long deadline, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  int lookup = getaddrinfo(line.host.c_str(), line.port.c_str(), &hints, &found);
  if (lookup != 0) {
    why = std::string("cannot find the host: ") + gai_strerror(lookup);
    return -1;
  }
  int error = ECONNREFUSED;
  int connected = -1;
  for (addrinfo* address = found; address != nullptr && connected < 0; address = address->ai_next) {
    int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = ConnectBy(fd, address->ai_addr, address->ai_addrlen, deadline);
    if (error == 0) {
      connected = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (connected < 0) {
    why = DescribeConnectError(error);
    return -1;
  }
  // Keys and their echoes are single bytes: they must not wait to be gathered.
  int on = 1;
  setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return connected;
}

int ConnectUnix(const LineSetting& line, long long deadline, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (line.path.size() >= sizeof address.sun_path) {
    why = "the path is longer than a Unix socket's name may be";
    return -1;
  }
  std::memcpy(address.sun_path, line.path.c_str(), line.path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  int error = ConnectBy(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline);
  if (error != 0) {
    close(fd);
    why = DescribeConnectError(error);
    return -1;
  }
  return fd;
}

}  // namespace

int ConnectLine(const LineSetting& line, std::string& problem) {
  problem.clear();
  const long long deadline = HostMonotonicMs() + kConnectMs;
  std::string why;
  int fd = line.kind == LineKind::Connect ? ConnectTcp(line, deadline, why) : ConnectUnix(line, deadline, why);
  if (fd < 0) problem = "TOCSINET_LINE=" + DescribeLine(line) + ": " + why;
  return fd;
}

}  // namespace tocsinet
