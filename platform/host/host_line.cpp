// Owns: the caller's line on the host: the serial-driver operations over whichever line
// TOCSINET_LINE names, the carrier watch and its three modes, hang-up, and sends that go
// out whole and in order but never hang on a dead line.
// Does not own: the setting's syntax (line_setting), what differs between the kinds of line
// (opening, hanging up, a modem's DCD and DTR: line_kind), the descriptor's non-blocking I/O
// (line_stream), the telnet protocol (line_telnet), the character set (line_charset) or the
// receive buffer (line_receive).
#include "platform/host/host_line.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_signals.h"
#include "platform/host/line_kind.h"
#include "platform/host/line_receive.h"
#include "platform/host/line_setting.h"
#include "platform/host/line_stream.h"
#include "platform/host/line_telnet.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

// A caller whose side has taken no byte for this long, with sends waiting, is treated as
// gone (in the carrier-watch modes that allow dropping), so a frozen client cannot hold
// the node for ever: the kit's own time and idle watches only run between sends.
constexpr long long kStallMs = 60000;
// How often a waiting send looks at the carrier and the signals.
constexpr int kWaitSliceMs = 50;
// The modem's DCD changes without a byte or a hang-up to wake for: looked at twice a second,
// so a lost carrier ends the call within a second.
constexpr long long kDcdLookNs = 500LL * 1000 * 1000;
// A kit that looks at the carrier without waiting (a caller's flood keeps it busy) lets the
// loop take a turn this often, so a hang-up, the console and the room are heard meanwhile.
constexpr long long kLookAroundNs = 10LL * 1000 * 1000;
// Sends are gathered into one write up to this much, so that a screenful goes out as one
// write (one TCP segment on a socket), not one per text.
constexpr size_t kGatheredSendLimit = 2048;

}  // namespace

// The line's streams are its kind's to open (line_kind.h).
struct HostLine::Impl : LineStreams {
  LineSetting setting;
  std::unique_ptr<LineKindUnit> kind;
  bool configured = false;
  CallerCharset charset;
  CallerUtf8Decoder decoder;
  std::string encoded;  // a send in the caller's character set

  bool active = false;  // opened on a port of 1 or more, not yet closed
  bool lost = false;    // the carrier is gone (for good: a caller who left does not return)
  bool hungUp = false;  // DTR was dropped on a line that cannot raise it again
  int handshake = 0;
  int watchMode = 2;    // the driver starts in mode 2
  bool stopSending = false;  // the rest of the current send is dropped
  std::string gathered;      // bytes for the wire, written at the next flush
  bool firstSent = false;    // the session's first send has gone
  bool lossSeen = false;     // the kit has been told the carrier is gone
  bool doorEnding = false;   // the door has begun to end
  bool dtrLow = false;       // a serial line's DTR is held low by the door
  bool closedAtEnd = false;  // the door closed a line without a modem while ending
  // What the loop has seen of the line's descriptors: the other side gone. Taken as a lost
  // carrier at the kit's next look, after the bytes that came before it have been read.
  bool inGone = false, outGone = false;
  // The descriptor may have bytes: true until a read finds none, then false until the loop
  // says it has some again, so that looking for the caller's bytes costs no call when none
  // have come.
  bool mayHaveInput = true;
  EventLoop::Id watch = 0, dcdLook = 0;
  long long dcdLookedNs = 0;

  std::unique_ptr<LineTelnet> telnet;
  LineReceive received;

  // A line that cannot be opened: in the log always, and for the sysop.
  void Report(const std::string& text) {
    CurrentMachine().WriteLog(text);
    CurrentMachine().ReportToSysop(text);
  }

  void StartTelnet();
  bool HasModem() const { return kind != nullptr && kind->HasModem(); }
  void Shutdown();

  void ReadAvailable();
  void TakeFromWire(const unsigned char* bytes, size_t size);
  void TakeData(const unsigned char* bytes, size_t size);
  void Gather(const unsigned char* bytes, size_t size);
  void FlushGathered();
  // What a read or a look at the line flushes: while the caller's bytes are still waiting
  // to be read (a flood, a paste, keys typed ahead) the echoes and answers gather on, so a
  // burst of keys costs one write, not one per key; once none are waiting the kit's next
  // step is a wait, and what was gathered goes now.
  void FlushUnlessInputWaits() {
    if (received.Empty()) FlushGathered();
  }
  void SendToWire(const unsigned char* bytes, size_t size);
  bool CarrierGoneNow();
  void LookAtCarrier();
  bool GoneAtEnd() const;
  bool Watchable() const { return active && !lost && !hungUp; }
  void JoinLoop();
  void LeaveLoop();
  void AddWaitDescriptors(std::vector<pollfd>& fds) const;
  void Heard(const pollfd* ready, std::size_t count);
};

// The line's descriptors are the loop's sources in every wait: a hang-up or error on either
// is heard wherever the door waits, and the caller's bytes end the kit's own wait.
void HostLine::Impl::JoinLoop() {
  EventLoop& loop = TheEventLoop();
  watch = loop.WatchSet([this](std::vector<pollfd>& fds) { AddWaitDescriptors(fds); },
                        [this](const pollfd* ready, std::size_t count) { Heard(ready, count); });
  if (HasModem()) {
    dcdLookedNs = HostMonotonicNs();
    dcdLook = loop.Deadline([this] { return Watchable() ? dcdLookedNs + kDcdLookNs : -1; },
                            [this] {
                              dcdLookedNs = HostMonotonicNs();
                              if (Watchable() && kind->CarrierDetect(*this) == 0) lost = true;
                            });
  }
}

void HostLine::Impl::LeaveLoop() {
  if (watch != 0) TheEventLoop().Forget(watch);
  if (dcdLook != 0) TheEventLoop().Forget(dcdLook);
  watch = dcdLook = 0;
}

void HostLine::Impl::AddWaitDescriptors(std::vector<pollfd>& fds) const {
  if (!Watchable()) return;
  // Asked for nothing, a descriptor still reports its hang-up and errors; a socket's peer
  // closing its side is asked for.
  short hangUp = in.IsSocket() ? POLLRDHUP : 0;
  if (!inGone) {
    // Bytes are read only into an empty buffer, and asked for only when none are known to be
    // waiting in the kernel: either way, asking would wake every turn.
    bool input = received.Empty() && !mayHaveInput;
    fds.push_back({in.Fd(), static_cast<short>(hangUp | (input ? POLLIN : 0)), 0});
  }
  if (!oneStream && !outGone) fds.push_back({out.Fd(), static_cast<short>(out.IsSocket() ? POLLRDHUP : 0), 0});
}

void HostLine::Impl::Heard(const pollfd* ready, std::size_t count) {
  constexpr short kGone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
  for (std::size_t i = 0; i < count; ++i) {
    if (ready[i].fd == in.Fd() && (ready[i].revents & POLLIN) != 0) mayHaveInput = true;
    if ((ready[i].revents & kGone) == 0) continue;
    if (ready[i].fd == in.Fd()) inGone = true;
    else outGone = true;
  }
}

bool HostLine::Impl::GoneAtEnd() const {
  if (!doorEnding) return false;
  if (!active) return closedAtEnd;
  if (HasModem() && dtrLow) return false;
  return lost || hungUp || gHangupSignal;
}

void HostLine::Impl::StartTelnet() {
  telnet = std::make_unique<LineTelnet>([this](const unsigned char* bytes, size_t size) { TakeData(bytes, size); },
                                        [this](const unsigned char* bytes, size_t size) { Gather(bytes, size); });
  telnet->Start();
}

void HostLine::Impl::Shutdown() {
  FlushGathered();
  LeaveLoop();
  telnet.reset();
  gathered.clear();
  if (kind != nullptr) kind->Close(*this);
  in.Release();
  out.Release();
  oneStream = false;
}

// Reads only into an empty buffer, and then as much as it holds in one call: under a flood
// each read takes a whole buffer, not the one byte the kit has just taken out. Bytes the
// kit has not taken yet are enough to go on with; the kernel holds the rest.
void HostLine::Impl::ReadAvailable() {
  if (!active || lost || hungUp) return;
  unsigned char chunk[LineReceive::kCapacity];
  while (mayHaveInput && received.Empty() && received.Free() > 0) {
    size_t got = 0;
    StreamResult result = in.Read(chunk, received.Free(), got);
    if (result == StreamResult::WouldBlock) {
      mayHaveInput = false;
      break;
    }
    if (result == StreamResult::Ended) {
      lost = true;
      break;
    }
    TakeFromWire(chunk, got);
    if (telnet != nullptr && telnet->Broken()) {
      lost = true;
      break;
    }
    // A telnet answer to what was read goes at once, with whatever was gathered before it.
    if (telnet != nullptr) FlushGathered();
  }
}

// Telnet, the character set and the CR pairs only ever take bytes out of the stream, so
// the room the read was sized by still holds what comes through.
void HostLine::Impl::TakeFromWire(const unsigned char* bytes, size_t size) {
  if (telnet != nullptr) {
    telnet->Receive(bytes, size);
  } else {
    TakeData(bytes, size);
  }
}

void HostLine::Impl::TakeData(const unsigned char* bytes, size_t size) {
  if (charset.keys == Charset::Utf8) {
    unsigned char decoded[LineReceive::kCapacity];
    while (size > 0) {
      size_t piece = size < sizeof decoded ? size : sizeof decoded;
      received.Take(decoded, decoder.Decode(bytes, piece, decoded));
      bytes += piece;
      size -= piece;
    }
    return;
  }
  received.Take(bytes, size);
}

bool HostLine::Impl::CarrierGoneNow() {
  if (gHangupSignal) lost = true;
  return lost;
}

// What the kernel and the modem lines say, without reading the caller's bytes.
void HostLine::Impl::LookAtCarrier() {
  if (!active || lost || hungUp) return;
  if (CarrierGoneNow()) return;
  // Heard by the loop; a kit busy without waiting gives it a turn now and then.
  if (!inGone && !outGone) TheEventLoop().LookAround(kLookAroundNs);
  if (inGone || outGone) lost = true;
}

void HostLine::Impl::Gather(const unsigned char* bytes, size_t size) {
  gathered.append(reinterpret_cast<const char*>(bytes), size);
  if (gathered.size() >= kGatheredSendLimit) FlushGathered();
}

// What has been gathered goes out as one piece: what a dead line cannot take of it is
// dropped as one send's rest would be.
void HostLine::Impl::FlushGathered() {
  if (gathered.empty()) return;
  std::string piece;
  piece.swap(gathered);
  stopSending = false;
  SendToWire(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  stopSending = false;
  // Kept for the next gathering, so that sending allocates nothing in the ordinary case.
  piece.clear();
  if (gathered.empty()) gathered.swap(piece);
}

void HostLine::Impl::SendToWire(const unsigned char* bytes, size_t size) {
  LineStream& stream = Out();
  size_t done = 0;
  long long lastProgress = HostMonotonicMs();
  while (done < size && !stopSending) {
    size_t put = 0;
    StreamResult result = hungUp ? StreamResult::Ended : stream.Write(bytes + done, size - done, put);
    if (result == StreamResult::Done) {
      done += put;
      lastProgress = HostMonotonicMs();
      continue;
    }
    if (result == StreamResult::Ended) {
      // Broken pipe, reset, hung-up terminal: nothing will ever go again.
      lost = true;
      stopSending = true;
      return;
    }
    // The line has no room just now.
    if (gTerminateSignal || GoneAtEnd()) {
      // The BBS is ending the door (the host ends it at its next look at the signals), or
      // the door is ending with its caller gone: the rest is for nobody.
      stopSending = true;
      return;
    }
    bool stalled = HostMonotonicMs() - lastProgress >= kStallMs;
    if (CarrierGoneNow()) {
      if (watchMode == 2) {
        stopSending = true;
        return;
      }
      if (watchMode == 1 || stalled) {
        // This byte would have to wait on a dead line: it is dropped. The next would find
        // no more room a moment later, so the rest of this piece goes with it; the next
        // piece is tried afresh.
        return;
      }
    } else if (stalled && watchMode != 0) {
      lost = true;
      continue;
    }
    // Every source is served meanwhile; the signals' and the line's own end this wait too.
    bool writable = false;
    {
      EventLoop& loop = TheEventLoop();
      EventLoop::Scoped room(loop, stream.Fd(), POLLOUT, [&writable](short) { writable = true; });
      const long long until = HostMonotonicNs() + kWaitSliceMs * 1000000LL;
      loop.RunUntil([&] { return writable || gTerminateSignal || inGone || outGone || gHangupSignal; }, until);
    }
    LookAtCarrier();
  }
}

HostLine::HostLine() : impl_(std::make_unique<Impl>()) {}

HostLine::~HostLine() {
  if (impl_ != nullptr) Close();
}

HostLine::HostLine(HostLine&&) noexcept = default;

HostLine& HostLine::operator=(HostLine&& other) noexcept {
  if (this != &other) {
    if (impl_ != nullptr) Close();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

void HostLine::Configure(const LineSetting& line, CallerCharset charset) {
  impl_->setting = line;
  impl_->kind = MakeLineKind(line);
  impl_->charset = charset;
  impl_->configured = true;
  // Until the line opens, the streams it will use are known for stdio and sockets, so that
  // the console keeps off them and standard error stays quiet when it is the caller's.
  if (impl_->kind->InFdBeforeOpen() >= 0 || impl_->kind->OutFdBeforeOpen() >= 0) {
    impl_->inIdentity = IdentifyStream(impl_->kind->InFdBeforeOpen());
    impl_->outIdentity = IdentifyStream(impl_->kind->OutFdBeforeOpen());
  }
}

void HostLine::Open(int port, int& irq, int handshake, int useFossil) {
  // There is no FOSSIL driver on Linux: every open is the line's own driver, and irq keeps
  // what the caller gave.
  (void)irq;
  (void)useFossil;
  Close();
  Impl& line = *impl_;
  if (port <= 0) {
    // A local session: no line, and nothing of ours is the caller's stream.
    line.inIdentity = line.outIdentity = StreamIdentity{};
    return;
  }
  if (!line.configured || line.kind == nullptr) {
    if (!line.configured) line.setting = LineSetting{};
    line.kind = MakeLineKind(line.setting);
  }
  line.active = true;
  line.lost = false;
  line.lossSeen = false;
  line.firstSent = false;
  line.hungUp = false;
  line.dtrLow = false;
  line.closedAtEnd = false;
  line.inGone = line.outGone = false;
  line.mayHaveInput = true;
  line.decoder = CallerUtf8Decoder{};
  line.handshake = handshake;
  std::string problem;
  bool opened = line.kind->Open(line, handshake, problem);
  if (opened) {
    line.received.SetJoinCrPairs(line.kind->JoinsCrPairs());
    if (line.setting.telnet) line.StartTelnet();
  } else if (!problem.empty()) {
    line.Report(problem);
  }
  // A line that cannot be opened is a caller who is not there: the kit's carrier watch ends
  // the session the ordinary way.
  if (!opened) line.lost = true;
  else line.JoinLoop();
}

void HostLine::Close() {
  if (impl_->active && impl_->doorEnding && !impl_->HasModem()) impl_->closedAtEnd = true;
  impl_->Shutdown();
  impl_->active = false;
}

void HostLine::PurgeInput() {
  Impl& line = *impl_;
  line.FlushGathered();
  // Bytes the kernel holds were received too. A caller still typing cannot keep the purge
  // going for ever: a few buffers' worth is all it takes.
  for (int round = 0; round < 16; ++round) {
    line.received.Clear();
    line.mayHaveInput = true;
    line.ReadAvailable();
    if (line.received.Empty()) break;
  }
  line.received.Clear();
}

int HostLine::CharWaiting() {
  Impl& line = *impl_;
  if (!line.active) return 0;
  // A kit that looks for bytes without waiting hears of new ones from the loop's turns.
  if (line.received.Empty() && !line.mayHaveInput) TheEventLoop().LookAround(kLookAroundNs);
  line.ReadAvailable();
  line.FlushUnlessInputWaits();
  if (line.watchMode == 2 && line.CarrierGoneNow()) return 0;
  return line.received.Empty() ? 0 : 1;
}

int HostLine::ReadChar() {
  Impl& line = *impl_;
  if (!line.active) return 0;
  if (line.received.Empty()) line.ReadAvailable();
  line.FlushUnlessInputWaits();
  if (line.received.Empty()) return 0;
  return line.received.Pop();
}

int HostLine::PeekChar() {
  if (CharWaiting() == 0) return -1;
  return impl_->received.Front();
}

int HostLine::PeekQuietChar() {
  Impl& line = *impl_;
  if (!line.active) return -1;
  line.ReadAvailable();
  line.FlushUnlessInputWaits();
  // LookAtCarrier's answer, its look at the loop already taken.
  if (!line.lost && !line.hungUp && !line.CarrierGoneNow() && (line.inGone || line.outGone)) line.lost = true;
  if (line.lost) {
    line.lossSeen = true;
    return -1;
  }
  if (line.watchMode == 2 && line.CarrierGoneNow()) return -1;
  if (line.received.Empty()) return -1;
  return line.received.Front();
}

void HostLine::SendString(const std::string& bytes) {
  Impl& line = *impl_;
  if (!line.active || line.hungUp || bytes.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  if (line.charset.output == Charset::Utf8) {
    EncodeForCaller(data, size, line.encoded);
    data = reinterpret_cast<const unsigned char*>(line.encoded.data());
    size = line.encoded.size();
  }
  if (line.telnet != nullptr) {
    line.telnet->Send(data, size);
  } else {
    line.Gather(data, size);
  }
  // The session's first send goes at once: the caller sees the door start while it still
  // reads its files.
  if (!line.firstSent) {
    line.firstSent = true;
    line.FlushGathered();
  }
}

void HostLine::FlushSends() { impl_->FlushGathered(); }

void HostLine::SetCarrierWatch(int mode) {
  // What was sent before the change goes as the watch then in force says.
  impl_->FlushGathered();
  impl_->watchMode = mode < 0 || mode > 2 ? 1 : mode;
}

int HostLine::CarrierLost() {
  Impl& line = *impl_;
  if (!line.active) return 0;
  line.ReadAvailable();
  line.FlushUnlessInputWaits();
  line.LookAtCarrier();
  if (line.lost) line.lossSeen = true;
  return line.lost ? 1 : 0;
}

bool HostLine::LossUnseen() const {
  const Impl& line = *impl_;
  return line.active && (line.lost || line.inGone || line.outGone || gHangupSignal) && !line.lossSeen;
}

void HostLine::NoteDoorEnding() { impl_->doorEnding = true; }

bool HostLine::CallerGoneAtEnd() const { return impl_->GoneAtEnd(); }

void HostLine::SetDtr(int on) {
  Impl& line = *impl_;
  if (!line.active || line.hungUp) return;
  // The caller gets everything sent before the hang-up.
  line.FlushGathered();
  bool gone = line.kind->SetDtr(line, on != 0);
  if (line.HasModem()) line.dtrLow = on == 0;
  if (gone) {
    line.hungUp = true;
    line.lost = true;
  }
}

int HostLine::InputFd() const {
  const Impl& line = *impl_;
  if (!line.active || line.lost || line.hungUp || line.received.Free() == 0) return -1;
  return line.in.Fd();
}

void HostLine::Pump() {
  impl_->ReadAvailable();
  // A telnet answer to what was read goes at once.
  impl_->FlushGathered();
}

bool HostLine::IsSameStream(int fd) const {
  StreamIdentity identity = IdentifyStream(fd);
  return SameStream(identity, impl_->inIdentity) || SameStream(identity, impl_->outIdentity);
}

int HostLine::InFd() const {
  const Impl& line = *impl_;
  if (line.active) return line.hungUp ? -1 : line.in.Fd();
  if (!line.configured) return -1;
  return line.kind->InFdBeforeOpen();
}

int HostLine::OutFd() const {
  const Impl& line = *impl_;
  if (line.active) {
    if (line.hungUp) return -1;
    return line.oneStream ? line.in.Fd() : line.out.Fd();
  }
  if (!line.configured) return -1;
  return line.kind->OutFdBeforeOpen();
}

bool HostLine::Active() const { return impl_->active; }

}  // namespace tocsinet
