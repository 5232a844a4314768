// Owns: the test's syslog socket.
#include "tests/support/syslog_sink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

// Binds a datagram socket at a path and collects what is sent there. Messages adds to received_
// and returns all of it, so its count covers the sink's whole life, not one call. The monotonic
// clock keeps its deadline clear of changes to the system's time.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

SyslogSink::SyslogSink(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit with its closing zero; otherwise fd_ stays -1 and Listening() is false.
  if (path_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SyslogSink::~SyslogSink() { Stop(); }

std::vector<std::string> SyslogSink::Messages(std::size_t count, double timeoutSeconds) {
  const long long deadline = NowMs() + static_cast<long long>(timeoutSeconds * 1000);
  while (fd_ >= 0) {
    long long left = deadline - NowMs();
    pollfd ready{fd_, POLLIN, 0};
    // With enough messages in, or the time up, the timeout is 0: datagrams already queued are
    // still read, without waiting for more.
    if (poll(&ready, 1, received_.size() >= count || left < 0 ? 0 : static_cast<int>(left)) <= 0) break;
    char message[65536];
    ssize_t length = recv(fd_, message, sizeof message, 0);
    if (length < 0) break;
    received_.emplace_back(message, static_cast<std::size_t>(length));
  }
  return received_;
}

void SyslogSink::Stop() {
  // Makes a second Stop harmless, and after a failed bind keeps unlink away from a path this sink
  // did not create.
  if (fd_ < 0) return;
  close(fd_);
  unlink(path_.c_str());
  fd_ = -1;
}
