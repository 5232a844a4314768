// Owns: the line on a connected socket the BBS handed the door (socket:FD, telnet:FD, the
// drop file's socket), and the hang-up every socket line shares.
#include <fcntl.h>
#include <sys/socket.h>

#include "platform/host/line_kind.h"

namespace tocsinet {

namespace {

// Descriptors above the standard three are the BBS's handle for this door alone: a child
// program must not inherit it. (The standard ones are replaced in the child anyway.)
void KeepFromChildren(int fd) {
  if (fd <= 2) return;
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

class SocketLine : public LineKindUnit {
 public:
  explicit SocketLine(const LineSetting& setting) : setting_(setting) {}

  bool Open(LineStreams& streams, int handshake, std::string& problem) override {
    (void)handshake;
    int fd = setting_.fd;
    if (!streams.in.Attach(fd, O_RDWR)) {
      problem = "TOCSINET_LINE=" + DescribeLine(setting_) + ": descriptor " + std::to_string(fd) +
                " is not open (the BBS must pass the caller's connection to the door)";
      return false;
    }
    KeepFromChildren(fd);
    UseSocket(streams, fd);
    return true;
  }

  bool SetDtr(LineStreams& streams, bool on) override { return HangUpSocket(streams, on); }

  int InFdBeforeOpen() const override { return setting_.fd; }
  int OutFdBeforeOpen() const override { return setting_.fd; }

 private:
  LineSetting setting_;
};

}  // namespace

void UseSocket(LineStreams& streams, int fd) {
  streams.oneStream = true;
  streams.inIdentity = streams.outIdentity = IdentifyStream(fd);
}

bool HangUpSocket(LineStreams& streams, bool on) {
  if (on) return false;
  shutdown(streams.in.Fd(), SHUT_RDWR);
  return true;
}

std::unique_ptr<LineKindUnit> MakeSocketLine(const LineSetting& setting) {
  return std::make_unique<SocketLine>(setting);
}

}  // namespace tocsinet
