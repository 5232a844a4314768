// The caller's line on the host, driven over a real socket pair: a plain socket or a telnet
// one, the caller's stream written in pieces of every size, the door taking its keys at
// every pace (so the receive buffer fills, and the kernel holds the rest back), and the keys
// that come out compared with a reference worked out from the whole stream at once: its
// subnegotiations taken out, the rest given to the telnet library in one piece, then CR LF
// and CR NUL folded to CR. No key may be lost, added, changed or reordered, and the line
// must never think the caller gone.
//
// Input: byte 0 chooses telnet (bit 0) and how often the stream is repeated (bits 1-2:
// once, 2, 4 or 8 times, up to 4 KB, so that short inputs still fill the buffer); byte 1 is
// the number of schedule bytes that follow; each schedule byte gives the size of the next
// piece written (high nibble: 2^n bytes) and how many keys the door takes before it looks
// again (low nibble: 0 none, else 2^(n-1)); the rest is the caller's stream.
#include <fcntl.h>
#include <libtelnet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/host/line_setting.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
// The most the caller sends in one run: twice the receive buffer, in some kMostRounds
// pieces, so that a run costs a bounded number of system calls.
constexpr size_t kMostStream = 4096;
constexpr size_t kMostRounds = 128;

// Where a subnegotiation whose option byte is at start ends: after its IAC SE, at an IAC
// that begins some other command, or at the end of the stream.
size_t SubnegotiationEnd(const std::string& s, size_t start) {
  size_t i = start + 1;  // the option, whatever its value
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) != kIac) {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return s.size();
    unsigned char next = static_cast<unsigned char>(s[i + 1]);
    if (next == kSe) return i + 2;
    if (next != kIac) return i;
    i += 2;
  }
  return s.size();
}

std::string WithoutSubnegotiations(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c != kIac || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    unsigned char command = static_cast<unsigned char>(s[i + 1]);
    if (command == kSb) {
      i = SubnegotiationEnd(s, i + 2);
      continue;
    }
    out += s.substr(i, 2);
    i += 2;
    if (command >= kWill && command <= kDont && i < s.size()) out += s[i++];
  }
  return out;
}

void CollectData(telnet_t*, telnet_event_t* event, void* data) {
  if (event->type == TELNET_EV_DATA) static_cast<std::string*>(data)->append(event->data.buffer, event->data.size);
}

std::string Reference(const std::string& stream, bool telnet) {
  std::string data = stream;
  if (telnet) {
    std::string plain = WithoutSubnegotiations(stream);
    data.clear();
    static const telnet_telopt_t kNone[] = {{-1, 0, 0}};
    telnet_t* library = telnet_init(kNone, CollectData, 0, &data);
    if (!plain.empty()) telnet_recv(library, plain.data(), plain.size());
    telnet_free(library);
  }
  std::string keys;
  bool afterCr = false;
  for (char c : data) {
    bool pairEnd = afterCr && (c == '\n' || c == '\0');
    afterCr = c == '\r';
    if (!pairEnd) keys += c;
  }
  return keys;
}

// One thread for the whole fuzzing run (a thread per input would cost more than the input):
// told a descriptor through one pipe, it reads and forgets what arrives there until told to
// stop through a second, and says through a third that it has let go of it.
class AnswerReader {
 public:
  AnswerReader() {
    if (pipe(begin_) != 0 || pipe(stop_) != 0 || pipe(done_) != 0) std::abort();
    std::thread([this] { Run(); }).detach();
  }
  void Begin(int fd) {
    if (write(begin_[1], &fd, sizeof fd) != sizeof fd) std::abort();
  }
  void End() {
    char byte = 0;
    if (write(stop_[1], &byte, 1) != 1 || read(done_[0], &byte, 1) != 1) std::abort();
  }

 private:
  void Run() {
    int fd = -1;
    char buffer[4096];
    while (read(begin_[0], &fd, sizeof fd) == sizeof fd) {
      for (;;) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        poll(ready, 2, -1);
        if ((ready[1].revents & POLLIN) != 0) {
          if (read(stop_[0], buffer, 1) != 1) std::abort();
          break;
        }
        if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
          while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
          }
        }
      }
      char byte = 0;
      if (write(done_[1], &byte, 1) != 1) std::abort();
    }
  }
  int begin_[2], stop_[2], done_[2];
};

void Fail(const char* what, const std::string& got, const std::string& expected) {
  std::fprintf(stderr, "line fuzzer: %s: got %zu keys, expected %zu\n", what, got.size(), expected.size());
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  std::fprintf(stderr, "first difference at key %zu\n", i);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TestMachine machine;  // hears what the line reports to the sysop
  static const bool once = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  const bool telnet = (data[0] & 1) != 0;
  const size_t repeats = size_t{1} << ((data[0] >> 1) & 3);
  size_t scheduleSize = data[1];
  if (scheduleSize == 0) scheduleSize = 1;
  if (2 + scheduleSize > size) return 0;
  const uint8_t* schedule = data + 2;
  std::string piece(reinterpret_cast<const char*>(data + 2 + scheduleSize), size - 2 - scheduleSize);
  std::string stream;
  for (size_t i = 0; i < repeats && stream.size() + piece.size() <= kMostStream; ++i) stream += piece;
  const std::string expected = Reference(stream, telnet);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  const int caller = pair[1];
  fcntl(caller, F_SETFL, O_NONBLOCK);
  HostLine line;
  line.Configure(ParseLineSetting(std::string(telnet ? "telnet:" : "socket:") + std::to_string(pair[0])));
  int irq = 0;
  line.Open(1, irq, 0, 0);
  line.SetCarrierWatch(1);

  // The door's telnet answers are read on a thread of their own, as a caller's client
  // would: a door whose answer must wait for room waits on that, not on this loop.
  static AnswerReader answers;
  answers.Begin(caller);

  std::string keys;
  size_t written = 0;
  size_t step = 0;
  int idleRounds = 0;
  while (keys.size() < expected.size() || written < stream.size()) {
    const uint8_t rule = schedule[step++ % scheduleSize];
    const size_t pieceSize = std::max(size_t{1} << (rule >> 4), stream.size() / kMostRounds);
    bool wrote = false;
    if (written < stream.size()) {
      size_t want = std::min(pieceSize, stream.size() - written);
      ssize_t n = send(caller, stream.data() + written, want, MSG_DONTWAIT);
      wrote = n > 0;
      if (wrote) written += static_cast<size_t>(n);
    }
    size_t take = (rule & 15) == 0 ? 0 : size_t{1} << ((rule & 15) - 1);
    // When the kernel holds all it can, or everything is written, the door takes keys, so
    // that the run goes on to its end.
    if (!wrote && take == 0) take = 64;
    size_t before = keys.size();
    for (size_t i = 0; i < take && line.CharWaiting() != 0; ++i) keys += static_cast<char>(line.ReadChar());
    if (keys.size() > expected.size() ||
        keys.compare(before, keys.size() - before, expected, before, keys.size() - before) != 0) {
      Fail("keys differ from the reference", keys, expected);
    }
    if (written == stream.size() && keys.size() == before) {
      int queued = 0;
      ioctl(pair[0], FIONREAD, &queued);
      // Nothing came although everything was sent and the kernel holds nothing more: what
      // is missing was lost.
      if (queued == 0 && line.CharWaiting() == 0 && ++idleRounds > 2) Fail("keys missing", keys, expected);
    } else {
      idleRounds = 0;
    }
  }
  // The caller never went: the line must not think so (a lost carrier stays lost).
  if (line.CarrierLost() != 0) Fail("the line lost the caller", keys, expected);
  // Nothing may follow the last key.
  if (line.CharWaiting() != 0) Fail("keys beyond the reference", keys + "?", expected);
  answers.End();
  line.Close();
  close(pair[0]);
  close(pair[1]);
  return 0;
}
