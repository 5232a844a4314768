// Owns: the line on a serial device (tty:PATH): raw modes and the handshake, the modem's
// DCD and DTR.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/line_kind.h"
#include "platform/host/line_terminal.h"

namespace tocsinet {

namespace {

class TtyLine : public LineKindUnit {
 public:
  explicit TtyLine(const LineSetting& setting) : path_(setting.path) {}

  bool Open(LineStreams& streams, int handshake, std::string& problem) override {
    int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      problem = "TOCSINET_LINE=tty:" + path_ + ": cannot open: " + std::strerror(errno);
      return false;
    }
    if (!isatty(fd)) {
      close(fd);
      problem = "TOCSINET_LINE=tty:" + path_ + ": not a terminal device";
      return false;
    }
    streams.in.Adopt(fd);
    streams.oneStream = true;
    streams.inIdentity = streams.outIdentity = IdentifyStream(fd);
    raw_.MakeRaw(fd, handshake, true);
    return true;
  }

  void Close(LineStreams& streams) override {
    (void)streams;
    raw_.Restore();
  }

  // A modem hangs up while DTR is low; the kit raises it again after the ticks it waits.
  bool SetDtr(LineStreams& streams, bool on) override {
    LineTerminal::SetDtr(streams.in.Fd(), on);
    return false;
  }

  bool HasModem() const override { return true; }
  int CarrierDetect(const LineStreams& streams) const override { return LineTerminal::CarrierDetect(streams.in.Fd()); }
  bool JoinsCrPairs() const override { return false; }

 private:
  std::string path_;
  LineTerminal raw_;
};

}  // namespace

std::unique_ptr<LineKindUnit> MakeTtyLine(const LineSetting& setting) { return std::make_unique<TtyLine>(setting); }

}  // namespace tocsinet
