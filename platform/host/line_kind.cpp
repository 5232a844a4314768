// Owns: the unit for each line setting.
#include "platform/host/line_kind.h"

namespace tocsinet {

namespace {

// A setting that cannot be used: a caller who is not there, and the sysop told why.
class UnusableLine : public LineKindUnit {
 public:
  explicit UnusableLine(std::string problem) : problem_(std::move(problem)) {}
  bool Open(LineStreams& streams, int handshake, std::string& problem) override {
    (void)streams;
    (void)handshake;
    problem = problem_;
    return false;
  }
  bool SetDtr(LineStreams& streams, bool on) override {
    (void)streams;
    (void)on;
    return false;
  }

 private:
  std::string problem_;
};

}  // namespace

std::unique_ptr<LineKindUnit> MakeLineKind(const LineSetting& setting) {
  switch (setting.kind) {
    case LineKind::Stdio: return MakeStdioLine();
    case LineKind::Socket: return MakeSocketLine(setting);
    case LineKind::Connect:
    case LineKind::Unix: return MakeDialledLine(setting);
    case LineKind::Tty: return MakeTtyLine(setting);
    case LineKind::Unusable: break;
  }
  return std::make_unique<UnusableLine>(setting.problem);
}

}  // namespace tocsinet
