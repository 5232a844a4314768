// Owns: the line on standard input and output (a BBS's pipe, socket or pseudo-terminal).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/line_kind.h"
#include "platform/host/line_terminal.h"

namespace tocsinet {

namespace {

class StdioLine : public LineKindUnit {
 public:
  bool Open(LineStreams& streams, int handshake, std::string& problem) override {
    if (!streams.in.Attach(0, O_RDONLY) || !streams.out.Attach(1, O_WRONLY)) {
      problem = "TOCSINET_LINE=stdio: standard input or output is not open";
      return false;
    }
    streams.inIdentity = IdentifyStream(0);
    streams.outIdentity = IdentifyStream(1);
    // A terminal gets raw mode; a pipe or socket is left as it is. When standard output is
    // a terminal of its own, its output processing (LF to CR LF) must go too.
    rawIn_.MakeRaw(0, handshake, false);
    if (isatty(1) && !SameStream(streams.inIdentity, streams.outIdentity)) rawOut_.MakeRaw(1, handshake, false);
    return true;
  }

  void Close(LineStreams& streams) override {
    (void)streams;
    rawOut_.Restore();
    rawIn_.Restore();
  }

  // Standard input and output are given up at once, so the BBS sees the door's end of the
  // line close; /dev/null takes their place so that no later open lands on 0 or 1.
  bool SetDtr(LineStreams& streams, bool on) override {
    if (on) return false;
    Close(streams);
    if (streams.in.IsSocket()) shutdown(streams.in.InheritedFd(), SHUT_RDWR);
    if (streams.out.IsSocket()) shutdown(streams.out.InheritedFd(), SHUT_RDWR);
    streams.in.Release();
    streams.out.Release();
    StreamIdentity error = IdentifyStream(2);
    bool errorIsLine = SameStream(error, streams.inIdentity) || SameStream(error, streams.outIdentity);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (errorIsLine) dup2(null, 2);
      if (null > 2) close(null);
    }
    return true;
  }

  int InFdBeforeOpen() const override { return 0; }
  int OutFdBeforeOpen() const override { return 1; }

 private:
  LineTerminal rawIn_, rawOut_;
};

}  // namespace

std::unique_ptr<LineKindUnit> MakeStdioLine() { return std::make_unique<StdioLine>(); }

}  // namespace tocsinet
