// Owns: the line the door dials itself (connect:HOST:PORT, unix:PATH, their telnet forms);
// a BBS that is not listening is a caller who is not there.
#include "platform/host/line_connect.h"
#include "platform/host/line_kind.h"

namespace tocsinet {

namespace {

class DialledLine : public LineKindUnit {
 public:
  explicit DialledLine(const LineSetting& setting) : setting_(setting) {}

  bool Open(LineStreams& streams, int handshake, std::string& problem) override {
    (void)handshake;
    int fd = ConnectLine(setting_, problem);
    if (fd < 0) return false;
    streams.in.Adopt(fd);
    UseSocket(streams, fd);
    return true;
  }

  bool SetDtr(LineStreams& streams, bool on) override { return HangUpSocket(streams, on); }

 private:
  LineSetting setting_;
};

}  // namespace

std::unique_ptr<LineKindUnit> MakeDialledLine(const LineSetting& setting) {
  return std::make_unique<DialledLine>(setting);
}

}  // namespace tocsinet
