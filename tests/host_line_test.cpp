// Tests of the caller's line on the host, over real descriptors: socket pairs, loopback
// TCP, pseudo-terminals, pipes on a child's standard input and output, and the Debian
// telnet client as a real telnet peer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"
#include "platform/host/line_charset.h"
#include "platform/host/line_receive.h"
#include "platform/host/line_setting.h"
#include "platform/host/line_telnet.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: these guard against a hang, they do not time anything.
constexpr auto kPatience = std::chrono::seconds(10);

// A literal's bytes, embedded NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// A send as the kit makes it before it waits: gathered, then written.
void SendNow(HostLine& line, const std::string& bytes) {
  line.SendString(bytes);
  line.FlushSends();
}

// Reads what the line has until want bytes came or the patience runs out.
std::string ReadLine(HostLine& line, size_t want) {
  std::string got;
  auto deadline = Clock::now() + kPatience;
  while (got.size() < want && Clock::now() < deadline) {
    while (got.size() < want && line.CharWaiting() != 0) got += static_cast<char>(line.ReadChar());
    if (got.size() >= want) break;
    int fd = line.InputFd();
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
    } else {
      usleep(5000);
    }
    line.Pump();
  }
  return got;
}

// Reads from a raw descriptor until done says what came is enough (or the patience runs out,
// or the descriptor ends).
std::string ReadFdUntilDone(int fd, const std::function<bool(const std::string&)>& done) {
  std::string got;
  auto deadline = Clock::now() + kPatience;
  while (!done(got) && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Reads from a raw descriptor until want bytes came.
std::string ReadFd(int fd, size_t want) {
  return ReadFdUntilDone(fd, [want](const std::string& got) { return got.size() >= want; });
}

// Reads from a raw descriptor until text appears in what came.
std::string ReadFdUntil(int fd, const std::string& text) {
  return ReadFdUntilDone(fd, [&text](const std::string& got) { return got.find(text) != std::string::npos; });
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0) << std::strerror(errno);
    done += static_cast<size_t>(n);
  }
}

bool WaitForCarrierLoss(HostLine& line) {
  auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (line.CarrierLost() != 0) return true;
    usleep(5000);
  }
  return false;
}

// A TCP listener on a free loopback port; address is where it listens.
void ListenOnLoopback(int& listener, sockaddr_in& address) {
  listener = socket(AF_INET, SOCK_STREAM, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
}

class HostLineTest : public ::testing::Test {
 protected:
  ~HostLineTest() override { gHangupSignal = 0; }

  // A connected pair of local stream sockets: ours becomes the line, peer is the caller.
  void MakeSocketPair() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = fds[0];
    peer = fds[1];
  }
  void OpenLine(const std::string& setting, int handshake = 2) {
    line.Configure(ParseLineSetting(setting));
    int irq = 0;
    line.Open(1, irq, handshake, 0);
    line.SetCarrierWatch(1);
  }
  void TearDown() override {
    line.Close();
    if (ours >= 0) close(ours);
    if (peer >= 0) close(peer);
  }

  TestMachine machine;  // hears what the line reports to the sysop
  HostLine line;
  int ours = -1, peer = -1;
};

// Every form of the setting, its words in any case, and the mistakes a sysop makes; a
// mistake names the setting and its value, and the line chosen is then the default.
TEST(LineSettingTest, EveryFormAndItsMistakes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string socketFd = std::to_string(pair[0]);
  const std::string pipeFd = std::to_string(pipeEnds[0]);
  struct Case {
    std::string text;
    int dropFileHandle;
    std::string chosen;  // the line a remote session then uses
    bool problem;
  };
  const Case cases[] = {
      {"", -1, "stdio", false},
      {"", 9, "socket:9", false},
      {"stdio", 9, "stdio", false},
      {"STDIO", -1, "stdio", false},
      {"socket:" + socketFd, 9, "socket:" + socketFd, false},
      {"Telnet:" + socketFd, -1, "telnet:" + socketFd, false},
      {"socket", 9, "socket:9", false},
      {"telnet", 7, "telnet:7", false},
      {"tty:/dev/pts/4", -1, "tty:/dev/pts/4", false},
      {"connect:127.0.0.1:2323", -1, "connect:127.0.0.1:2323", false},
      {"CONNECT+TELNET:localhost:23", -1, "connect+telnet:localhost:23", false},
      {"connect:[::1]:2323", -1, "connect:[::1]:2323", false},
      {"unix:/run/bbs/door.sock", -1, "unix:/run/bbs/door.sock", false},
      {"unix+telnet:door.sock", -1, "unix+telnet:door.sock", false},
      {"socket", -1, "stdio", true},
      {"socket:", 9, "socket:9", true},
      {"socket:-1", -1, "stdio", true},
      {"telnet:4x", -1, "stdio", true},
      {"socket:" + pipeFd, -1, "stdio", true},
      {"telnet:987", 9, "socket:9", true},
      {"tty:", -1, "stdio", true},
      {"modem", -1, "stdio", true},
      {"stdio:1", -1, "stdio", true},
      {"local:1", -1, "stdio", true},
      {"connect:", -1, "stdio", true},
      {"connect:localhost", -1, "stdio", true},
      {"connect:localhost:0", -1, "stdio", true},
      {"connect:localhost:65536", -1, "stdio", true},
      {"connect::23", -1, "stdio", true},
      {"unix:", -1, "stdio", true},
  };
  for (const Case& c : cases) {
    LineSetting setting = ParseLineSetting(c.text);
    EXPECT_EQ(setting.given, !c.text.empty()) << c.text;
    std::string problem;
    LineSetting chosen = ChooseLine(setting, c.dropFileHandle, problem);
    EXPECT_EQ(DescribeLine(chosen), c.chosen) << c.text;
    if (c.problem) {
      EXPECT_EQ(problem.rfind("TOCSINET_LINE=" + c.text + ": ", 0), 0u) << problem;
      EXPECT_NE(problem.find("; using " + c.chosen), std::string::npos) << problem;
    } else {
      EXPECT_EQ(problem, "") << c.text;
    }
  }
  close(pair[0]);
  close(pair[1]);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// A session is local only when the sysop asks: TOCSINET_LINE=local whatever the drop file
// says, or no drop file at all (a setting that cannot be used does not change that). A drop
// file that says local is a caller, and the reason is given for the log.
TEST(LineSettingTest, ALocalSessionOnlyWhenTheSysopAsks) {
  const struct {
    const char* setting;
    bool dropFileRead;
    bool saysLocal;
    bool local;
    const char* why;  // the start of the reason; empty: none needed
  } cases[] = {
      {"local", true, false, true, "TOCSINET_LINE=local"},
      {"LOCAL", true, true, true, "TOCSINET_LINE=local"},
      {"local", false, true, true, "TOCSINET_LINE=local"},
      {"", false, true, true, "no drop file"},
      {"modem", false, true, true, "no drop file; TOCSINET_LINE could not be used"},
      {"", true, true, false, "the drop file says local, but"},
      {"modem", true, true, false, "the drop file says local, but"},
      {"stdio", true, true, false, ""},
      {"stdio", false, true, false, ""},
      {"", true, false, false, ""},
      {"local:1", true, true, false, "the drop file says local, but"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + (c.dropFileRead ? ", a drop file" : ", no drop file") +
                 (c.saysLocal ? " that says local" : ""));
    SessionChoice choice = ChooseSession(ParseLineSetting(c.setting), c.dropFileRead, c.saysLocal);
    EXPECT_EQ(choice.local, c.local);
    EXPECT_EQ(choice.why.rfind(c.why, 0), 0u) << choice.why;
    if (*c.why == '\0') {
      EXPECT_EQ(choice.why, "");
    }
  }
}

// Every byte of the upper half the door shows a UTF-8 caller comes back as the same byte
// when the caller types its glyph, even a byte at a time; 255 is shown as a blank, and the
// caller's no-break space is that byte.
TEST(LineCharsetTest, EveryUpperHalfByteTypedBackIsItself) {
  std::string all;
  for (int code = 128; code < 255; ++code) all += static_cast<char>(code);
  std::string shown;
  EncodeForCaller(reinterpret_cast<const unsigned char*>(all.data()), all.size(), shown);
  shown += "\xc2\xa0";
  all += '\xff';
  for (size_t piece : {shown.size(), size_t{1}}) {
    SCOPED_TRACE(piece);
    CallerUtf8Decoder decoder;
    std::string typed;
    for (size_t at = 0; at < shown.size(); at += piece) {
      unsigned char out[512];
      const size_t size = std::min(piece, shown.size() - at);
      typed.append(reinterpret_cast<char*>(out),
                   decoder.Decode(reinterpret_cast<const unsigned char*>(shown.data()) + at, size, out));
    }
    EXPECT_EQ(typed, all);
  }
}

// Both ways at once (cp437, utf8), or each way named: a BBS that translates the door's
// output itself passes the caller's typing through in UTF-8 (keys=utf8). A value that
// cannot be used is cp437 both ways and one line that says so.
TEST(LineSettingTest, CallerCharset) {
  constexpr Charset cp = Charset::Cp437, utf = Charset::Utf8;
  const struct {
    const char* text;
    CallerCharset charset;
    bool problem;
  } cases[] = {
      {"", {cp, cp}, false},
      {"cp437", {cp, cp}, false},
      {"UTF8", {utf, utf}, false},
      {"utf-8", {utf, utf}, false},
      {"keys=utf8", {utf, cp}, false},
      {"keys=utf8,output=cp437", {utf, cp}, false},
      {"Output=UTF-8, Keys=CP437", {cp, utf}, false},
      {"output=utf8", {cp, utf}, false},
      {"keys=utf8,output=utf8", {utf, utf}, false},
      {"latin1", {cp, cp}, true},
      {"keys=latin1", {cp, cp}, true},
      {"keys=utf8,keys=cp437", {cp, cp}, true},
      {"keys=utf8,", {cp, cp}, true},
      {"screen=utf8", {cp, cp}, true},
      {"keys", {cp, cp}, true},
      {"utf8-keys", {cp, cp}, true},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_TRUE(ParseCallerCharset(c.text, problem) == c.charset) << c.text;
    if (c.problem) {
      EXPECT_EQ(problem, std::string("TOCSINET_CALLER_CHARSET=") + c.text +
                             ": not a character set (use utf8, cp437, or each way as keys=utf8,output=cp437); "
                             "using cp437");
    } else {
      EXPECT_EQ(problem, "") << c.text;
    }
  }
}

TEST_F(HostLineTest, PortZeroIsAnInactiveDriver) {
  MakeSocketPair();
  line.Configure(ParseLineSetting("socket:" + std::to_string(ours)));
  int irq = 0;
  line.Open(0, irq, 2, 0);
  WriteAll(peer, "x");
  SendNow(line, "hello");
  EXPECT_EQ(line.CharWaiting(), 0);
  EXPECT_EQ(line.CarrierLost(), 0);
  EXPECT_EQ(line.InputFd(), -1);
  EXPECT_FALSE(line.IsSameStream(ours)) << "a local session has no caller's stream";
  pollfd p{peer, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing was sent";
}

// A screenful is one write: after the session's first, sends wait until the kit flushes
// them, reads, looks at the carrier or hangs up, or until 2048 bytes are waiting; nothing is
// lost or reordered.
TEST_F(HostLineTest, SendsAreGatheredIntoOneWrite) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  auto waiting = [this] {
    pollfd p{peer, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  };
  // The first send of a session goes at once, so that the caller sees the door start.
  line.SendString("hello ");
  EXPECT_EQ(ReadFd(peer, 6), "hello ");
  line.SendString("one ");
  line.SendString("two ");
  line.SendString("three");
  EXPECT_FALSE(waiting()) << "nothing written before the kit waits";
  line.FlushSends();
  EXPECT_EQ(ReadFd(peer, 13), "one two three");

  struct Case {
    const char* what;
    std::function<void()> flush;
  } cases[] = {{"a read", [this] { line.CharWaiting(); }},
               {"a byte taken", [this] { line.ReadChar(); }},
               {"a look at the carrier", [this] { line.CarrierLost(); }},
               {"a change of the carrier watch", [this] { line.SetCarrierWatch(1); }}};
  for (const Case& c : cases) {
    line.SendString(c.what);
    EXPECT_FALSE(waiting()) << c.what;
    c.flush();
    EXPECT_EQ(ReadFd(peer, std::strlen(c.what)), c.what);
  }

  // 2048 bytes go without waiting for the kit.
  const std::string piece(256, 'k');
  for (int i = 0; i < 7; ++i) line.SendString(piece);
  EXPECT_FALSE(waiting());
  line.SendString(piece);
  EXPECT_EQ(ReadFd(peer, 2048), std::string(2048, 'k'));

  // The caller gets what was sent before the hang-up, then the end of the stream.
  line.SendString("bye");
  line.SetDtr(0);
  EXPECT_EQ(ReadFd(peer, 4), "bye") << "and then the end";
}

// Keys typed ahead (a paste, a flood) are echoed in one write: while the caller's bytes
// are still waiting to be read, reading them and looking at the carrier gather the echoes
// on; the look that finds none waiting sends them, before the kit would wait.
TEST_F(HostLineTest, EchoesOfKeysTypedAheadGoAsOneWrite) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  line.SendString(">");
  EXPECT_EQ(ReadFd(peer, 1), ">");
  const std::string typed = "keys typed ahead";
  WriteAll(peer, typed);
  auto deadline = Clock::now() + kPatience;
  while (line.CharWaiting() == 0 && Clock::now() < deadline) usleep(1000);
  auto waiting = [this] {
    pollfd p{peer, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  };
  for (size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(line.CarrierLost(), 0);
    ASSERT_EQ(line.CharWaiting(), 1);
    line.SendString(std::string(1, static_cast<char>(line.ReadChar())));
    if (i + 1 < typed.size()) {
      EXPECT_FALSE(waiting()) << "echo " << i << " went before the rest was read";
    }
  }
  EXPECT_EQ(line.CharWaiting(), 0);
  EXPECT_EQ(ReadFd(peer, typed.size()), typed);
}

TEST_F(HostLineTest, SocketCarriesBytesBothWaysAndKnowsItsStream) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  SendNow(line, every);
  EXPECT_EQ(ReadFd(peer, 256), every) << "every byte passes, 255 included, none doubled";
  WriteAll(peer, "\xff\x01 hi");
  EXPECT_EQ(ReadLine(line, 5), "\xff\x01 hi");
  EXPECT_TRUE(line.IsSameStream(ours));
  int copy = dup(ours);
  EXPECT_TRUE(line.IsSameStream(copy));
  close(copy);
  EXPECT_FALSE(line.IsSameStream(peer));
  EXPECT_EQ(line.InFd(), ours);
  EXPECT_EQ(line.OutFd(), ours);
  EXPECT_NE(fcntl(ours, F_GETFD) & FD_CLOEXEC, 0) << "a child program must not inherit the line";
}

// Every way to split the stream between reads gives the same bytes: CR LF and CR NUL
// pairs, and on a telnet line doubled 255s, negotiation and subnegotiation too.
TEST_F(HostLineTest, EverySplitOfTheStreamGivesTheSameBytes) {
  struct Case {
    const char* kind;
    std::string input, expected;
  };
  const Case cases[] = {
      {"socket", Bytes("a\r\nb\r\0c\r\r\nd\n\re"), "a\rb\rc\r\rd\n\re"},
      {"telnet", Bytes("a\r\nb\xff\xff\r\0\xff\xfb\x18" "c\xff\xfa\x18\0xy\xff\xf0" "d\r\xff\xf1\n"),
       "a\rb\xff\rcd\r"},
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= c.input.size(); ++split) {
      MakeSocketPair();
      HostLine fresh;
      fresh.Configure(ParseLineSetting(std::string(c.kind) + ":" + std::to_string(ours)));
      int irq = 0;
      fresh.Open(1, irq, 2, 0);
      WriteAll(peer, c.input.substr(0, split));
      fresh.Pump();
      WriteAll(peer, c.input.substr(split));
      EXPECT_EQ(ReadLine(fresh, c.expected.size()), c.expected) << c.kind << " split at " << split;
      EXPECT_EQ(fresh.CharWaiting(), 0) << c.kind << " split at " << split;
      fresh.Close();
      close(ours);
      close(peer);
      ours = peer = -1;
    }
  }
}

TEST_F(HostLineTest, FullBufferStopsReadingAndLosesNothing) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  std::string sent;
  for (int i = 0; i < 10000; ++i) sent += static_cast<char>('A' + (i * 7) % 26);
  WriteAll(peer, sent);
  line.Pump();
  EXPECT_EQ(line.InputFd(), -1) << "a full buffer is not polled, so a sleep does not spin";
  std::string got;
  while (got.size() < sent.size()) {
    std::string more = ReadLine(line, 1);
    if (more.empty()) break;
    got += more;
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(line.CarrierLost(), 0);
}

TEST_F(HostLineTest, PurgeDiscardsWhatWasReceivedButNotWhatComesLater) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  WriteAll(peer, std::string(3000, 'x'));
  usleep(10000);
  line.PurgeInput();
  EXPECT_EQ(line.CharWaiting(), 0);
  WriteAll(peer, "y");
  EXPECT_EQ(ReadLine(line, 1), "y");
}

TEST_F(HostLineTest, PeerClosingIsALostCarrierAndSendsGoNowhere) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  WriteAll(peer, "bye");
  close(peer);
  peer = -1;
  EXPECT_TRUE(WaitForCarrierLoss(line));
  EXPECT_EQ(line.InputFd(), -1);
  // SIGPIPE is left at its default here: a send that raised it would end the test.
  SendNow(line, std::string(100000, 'z'));
  SendNow(line, "more");
  EXPECT_EQ(line.CarrierLost(), 1);
}

TEST_F(HostLineTest, SendAfterAResetDoesNotBlockOrKill) {
  int listener = -1;
  sockaddr_in address{};
  ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(listener, address));
  peer = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ours = accept(listener, nullptr, nullptr);
  close(listener);
  OpenLine("socket:" + std::to_string(ours));
  SendNow(line, "hello");
  EXPECT_EQ(ReadFd(peer, 5), "hello");
  linger abort{1, 0};  // close with a reset
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(peer);
  peer = -1;
  for (int i = 0; i < 20; ++i) SendNow(line, std::string(70000, 'q'));
  EXPECT_TRUE(WaitForCarrierLoss(line));
}

TEST_F(HostLineTest, HangUpShutsTheSocketDown) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  line.SetDtr(0);
  EXPECT_EQ(line.CarrierLost(), 1);
  char byte;
  EXPECT_EQ(read(peer, &byte, 1), 0) << "the caller sees the connection end";
  line.SetDtr(1);
  SendNow(line, "after");
  EXPECT_EQ(line.InputFd(), -1);
}

TEST_F(HostLineTest, HangupSignalIsALostCarrierAndSendsThenNeverWait) {
  int master, slave;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  OpenLine(std::string("tty:") + name);
  EXPECT_EQ(line.CarrierLost(), 0);
  gHangupSignal = 1;
  EXPECT_EQ(line.CarrierLost(), 1);
  // Nobody reads the master: once the pseudo-terminal is full every byte would have to wait.
  auto start = Clock::now();
  SendNow(line, std::string(200000, 'w'));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  close(master);
  close(slave);
}

TEST_F(HostLineTest, WatchModeTwoHidesInputWhileTheCarrierIsGone) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  WriteAll(peer, "k");
  auto deadline = Clock::now() + kPatience;
  while (line.CharWaiting() == 0 && Clock::now() < deadline) usleep(1000);
  gHangupSignal = 1;
  line.SetCarrierWatch(2);
  EXPECT_EQ(line.CharWaiting(), 0);
  line.SetCarrierWatch(1);
  EXPECT_EQ(line.CharWaiting(), 1) << "the byte is still there to be read";
  EXPECT_EQ(line.ReadChar(), 'k');
}

// A line that names the right kind of thing but cannot be opened: the report names it, and
// the caller is not there.
TEST_F(HostLineTest, LineThatCannotOpenTellsTheSysopAndCountsAsNoCarrier) {
  LineSetting closedDescriptor;
  closedDescriptor.kind = LineKind::Socket;
  closedDescriptor.given = true;
  closedDescriptor.fd = 987;
  LineSetting missingDevice = ParseLineSetting("tty:/nonexistent/ttyZ9");
  const struct {
    LineSetting setting;
    const char* named;
  } cases[] = {{closedDescriptor, "987"}, {missingDevice, "/nonexistent/ttyZ9"}};
  for (const auto& c : cases) {
    const size_t reports = machine.sysopReports.size();
    HostLine other;
    other.Configure(c.setting);
    int irq = 0;
    other.Open(1, irq, 2, 0);
    EXPECT_EQ(other.CarrierLost(), 1) << c.named;
    ASSERT_EQ(machine.sysopReports.size(), reports + 1) << c.named;
    EXPECT_NE(machine.sysopReports[reports].find(c.named), std::string::npos) << machine.sysopReports[reports];
    SendNow(other, "nothing");
    EXPECT_EQ(other.CharWaiting(), 0);
  }
}

// --- Serial devices, through a pseudo-terminal ---

class TtyLineTest : public HostLineTest {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
  }
  void TearDown() override {
    HostLineTest::TearDown();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
  termios before{};
};

TEST_F(TtyLineTest, RawForTheSessionRestoredAfterClose) {
  OpenLine("tty:" + path, 1);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | ISTRIP | INLCR | IGNCR), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF)) << "handshake 1";
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before)) << "speed left as set";
  EXPECT_EQ(during.c_cflag & CSIZE, before.c_cflag & CSIZE) << "format left as set";
  EXPECT_EQ(line.IsSameStream(slave), true);
  line.SetDtr(0);  // a pseudo-terminal has no DTR: nothing happens, nothing breaks
  line.SetDtr(1);
  EXPECT_EQ(line.CarrierLost(), 0);
  line.Close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST_F(TtyLineTest, HandshakeChoosesXonXoffAndRtsCts) {
  struct Case {
    int handshake;
    bool xon, rtscts;
  };
  for (Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    OpenLine("tty:" + path, c.handshake);
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ((during.c_iflag & IXON) != 0, c.xon) << c.handshake;
    EXPECT_EQ((during.c_cflag & CRTSCTS) != 0, c.rtscts) << c.handshake;
    line.Close();
  }
}

TEST_F(TtyLineTest, BytesBothWaysAsTheyCome) {
  OpenLine("tty:" + path);
  WriteAll(master, Bytes("ab\r\n\r\0\x13\x11\x03\xff"));
  EXPECT_EQ(ReadLine(line, 10), Bytes("ab\r\n\r\0\x13\x11\x03\xff"))
      << "a serial line joins no CR pairs and the terminal eats no control byte";
  SendNow(line, "out\r\n\xfe");
  EXPECT_EQ(ReadFd(master, 6), "out\r\n\xfe") << "no output processing";
}

TEST_F(TtyLineTest, OtherSideClosingIsALostCarrier) {
  OpenLine("tty:" + path);
  close(slave);
  slave = -1;
  EXPECT_EQ(line.CarrierLost(), 0);
  close(master);
  master = -1;
  EXPECT_TRUE(WaitForCarrierLoss(line));
  SendNow(line, "into the void");
  EXPECT_EQ(line.InputFd(), -1);
}

// Whether a caller is gone for good at the door's end, when the host's waits stop waiting:
// only once the door is ending, and never while a modem's DTR is held low for its hang-up.
TEST_F(HostLineTest, CallerGoneAtEndOnlyOnceTheDoorEnds) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  close(peer);
  peer = -1;
  EXPECT_TRUE(WaitForCarrierLoss(line));
  EXPECT_FALSE(line.CallerGoneAtEnd()) << "a lost carrier alone: the kit's own end decides what follows";
  line.NoteDoorEnding();
  EXPECT_TRUE(line.CallerGoneAtEnd());
}

TEST_F(HostLineTest, HangUpWithoutAModemIsGoneAtOnce) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  line.NoteDoorEnding();
  EXPECT_FALSE(line.CallerGoneAtEnd()) << "the caller is still there";
  line.SetDtr(0);
  EXPECT_TRUE(line.CallerGoneAtEnd());
}

TEST_F(HostLineTest, ClosedAtTheEndIsGone) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  line.NoteDoorEnding();
  line.Close();
  EXPECT_TRUE(line.CallerGoneAtEnd()) << "the line is the BBS's again; nothing of the door's waits for it";
}

TEST_F(HostLineTest, SignalledHangUpIsGoneAtTheEnd) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  line.NoteDoorEnding();
  gHangupSignal = 1;
  EXPECT_TRUE(line.CallerGoneAtEnd());
}

// A modem drops its carrier as soon as DTR falls; it still needs DTR low for the time the
// door gives it to hang up and reset.
TEST_F(TtyLineTest, ModemKeepsItsDtrTimeThoughTheCarrierGoes) {
  OpenLine("tty:" + path);
  line.NoteDoorEnding();
  line.SetDtr(0);
  EXPECT_FALSE(line.CallerGoneAtEnd()) << "a modem's hang-up is not a caller gone";
  close(slave);
  slave = -1;
  close(master);
  master = -1;
  EXPECT_TRUE(WaitForCarrierLoss(line));
  EXPECT_FALSE(line.CallerGoneAtEnd()) << "DTR is still low";
  line.SetDtr(1);
  EXPECT_TRUE(line.CallerGoneAtEnd());
}

TEST_F(TtyLineTest, LostCarrierAtTheEndIsGone) {
  OpenLine("tty:" + path);
  line.NoteDoorEnding();
  close(slave);
  slave = -1;
  close(master);
  master = -1;
  EXPECT_TRUE(WaitForCarrierLoss(line));
  EXPECT_TRUE(line.CallerGoneAtEnd());
  line.Close();
  EXPECT_FALSE(line.CallerGoneAtEnd()) << "a serial line closed by the door is no caller gone";
}

// --- Telnet ---

TEST_F(HostLineTest, TelnetNegotiatesDoublesIacAndKeepsCommandsOutOfTheInput) {
  MakeSocketPair();
  OpenLine("telnet:" + std::to_string(ours));
  // WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY.
  const std::string expected = Bytes("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00");
  EXPECT_EQ(ReadFd(peer, expected.size()), expected);
  SendNow(line, "x\xffy");
  EXPECT_EQ(ReadFd(peer, 4), "x\xff\xffy");
  // The peer agrees to ours, offers terminal type (refused), and sends data between commands.
  std::string fromPeer = Bytes("\xff\xfd\x01\xff\xfb\x18" "a\xff\xff" "b\xff\xf6" "c\r"
                                 "\0d\xff\xfa\x18\x00xterm\xff\xf0" "e");
  WriteAll(peer, fromPeer);
  EXPECT_EQ(ReadLine(line, 7), "a\xff" "bc\rde");
  EXPECT_EQ(ReadFd(peer, 3), "\xff\xfe\x18") << "DONT TERMINAL-TYPE";
}

// Options the door never agreed to change nothing: an unasked-for COMPRESS2 does not make
// the line inflate what follows, a subnegotiation of a refused option and one far longer
// than any buffer are dropped whole, up to their IAC SE, and the caller's plain keys around
// them arrive exactly as typed.
TEST_F(HostLineTest, TelnetSubnegotiationsChangeNothing) {
  const std::string keys = "plain keys \x01\x7f\r";
  std::string nawsBomb = Bytes("\xff\xfa\x1f");
  for (int i = 0; i < 65536; ++i) nawsBomb += static_cast<char>(i % 3 == 0 ? 0xff : 'n' + i % 7);
  // Every 255 inside is doubled, as the protocol asks; a lone one would end it early.
  std::string escaped;
  for (char c : nawsBomb.substr(3)) escaped += c == '\xff' ? std::string("\xff\xff") : std::string(1, c);
  nawsBomb = nawsBomb.substr(0, 3) + escaped + Bytes("\xff\xf0");
  const struct {
    const char* name;
    std::string before;
  } cases[] = {
      {"unsolicited COMPRESS2", Bytes("\xff\xfa\x56\xff\xf0")},
      {"refused TERMINAL-TYPE", Bytes("\xff\xfa\x18\x00xterm\xff\xf0")},
      {"64 KB NAWS", nawsBomb},
      {"IAC WILL IAC SB as data around", Bytes("\xff\xfb\xff\xff\xfa\x01\xff\xff\xf0\xff\xf0")},
  };
  for (const auto& c : cases) {
    MakeSocketPair();
    HostLine fresh;
    fresh.Configure(ParseLineSetting("telnet:" + std::to_string(ours)));
    int irq = 0;
    fresh.Open(1, irq, 2, 0);
    fresh.SetCarrierWatch(1);
    const std::string stream = keys + c.before + keys;
    // A writer of its own: the bomb is larger than the kernel holds, and the line takes it
    // only as fast as its buffer empties.
    pid_t writer = fork();
    if (writer == 0) {
      size_t done = 0;
      while (done < stream.size()) {
        ssize_t n = write(peer, stream.data() + done, stream.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    std::string expected = keys + keys;
    std::string got = ReadLine(fresh, expected.size());
    EXPECT_EQ(got, expected) << c.name;
    for (int i = 0; i < 5; ++i) {
      fresh.Pump();
      usleep(2000);
    }
    EXPECT_EQ(fresh.CharWaiting(), 0) << c.name << ": nothing more arrives";
    EXPECT_EQ(fresh.CarrierLost(), 0) << c.name;
    int status = 0;
    waitpid(writer, &status, 0);
    fresh.Close();
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

// The subnegotiation filter on its own, split at every point: commands and doubled 255s
// pass to the telnet library, subnegotiations do not, and an IAC command inside one ends it.
TEST(SubnegotiationFilterTest, EverySplitPassesTheSameBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {Bytes("a\xff\xff" "b"), Bytes("a\xff\xff" "b")},
      {Bytes("\xff\xfb\xfa\xff\xfd\xff" "c"), Bytes("\xff\xfb\xfa\xff\xfd\xff" "c")},
      {Bytes("x\xff\xfa\x18\x01\xff\xff\xff\xf0y"), "xy"},
      {Bytes("x\xff\xfa\xff\xff\xf0y"), "xy"},
      {Bytes("x\xff\xfa\x1f\x01\xff\xf1y\xff\xfa\x01z\xff\xf0w"), Bytes("x\xff\xf1yw")},
      {Bytes("\xff\xfa\x56\xff\xf0" "q"), "q"},
  };
  for (const auto& c : cases) {
    for (size_t split = 0; split <= c.in.size(); ++split) {
      SubnegotiationFilter filter;
      std::vector<unsigned char> out(c.in.size() + 2);
      const auto* in = reinterpret_cast<const unsigned char*>(c.in.data());
      size_t first = filter.Filter(in, split, out.data());
      size_t second = filter.Filter(in + split, c.in.size() - split, out.data() + first);
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(first + second)), c.out)
          << "split at " << split;
    }
  }
}

// A UTF-8 caller: the door's code page 437 bytes arrive as their glyphs, control codes and
// ANSI sequences as they are, and the caller's UTF-8 keys arrive as code page 437 bytes,
// however split; characters the code page lacks and broken sequences are dropped.
TEST_F(HostLineTest, Utf8CallerBothWays) {
  for (const char* kind : {"socket", "telnet"}) {
    MakeSocketPair();
    HostLine fresh;
    fresh.Configure(ParseLineSetting(std::string(kind) + ":" + std::to_string(ours)), kCallerUtf8);
    int irq = 0;
    fresh.Open(1, irq, 2, 0);
    fresh.SetCarrierWatch(1);
    std::string shown;
    if (std::string(kind) == "telnet") ReadFd(peer, 15);  // our offers
    SendNow(fresh, "\x1b[1m\xc9\xcd\xbb\r\n\x82\xff");
    // The send is written before SendNow returns: once the glyphs have come, anything more
    // would already be waiting behind them.
    const std::string shownToCaller = "\x1b[1m╔═╗\r\né ";
    EXPECT_EQ(ReadFd(peer, shownToCaller.size()), shownToCaller) << kind;
    char extra = 0;
    EXPECT_EQ(recv(peer, &extra, 1, MSG_DONTWAIT), -1) << kind << ": a byte more than the glyphs";
    const std::string typed = "é╔a€\xc3\r\n\xe2\x95\x97\x80\xc0\xaf\xc2\xa0z";
    for (size_t i = 0; i < typed.size(); ++i) {
      WriteAll(peer, typed.substr(i, 1));
      fresh.Pump();
    }
    EXPECT_EQ(ReadLine(fresh, 7), "\x82\xc9" "a\r\xbb\xff" "z") << kind;
    fresh.Close();
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

// A UTF-8 caller behind a BBS that translates the door's output itself: the keys come in
// as UTF-8 and become code page 437, the output goes as it is, or the other way round.
TEST_F(HostLineTest, EachWayHasItsOwnCharset) {
  const struct {
    CallerCharset charset;
    std::string shownToCaller, keysRead;
  } cases[] = {
      {{Charset::Utf8, Charset::Cp437}, "\xc9\xcd\x82", "\x82\xc9z"},
      {{Charset::Cp437, Charset::Utf8}, "╔═é", "é╔z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeCallerCharset(c.charset));
    MakeSocketPair();
    HostLine fresh;
    fresh.Configure(ParseLineSetting("socket:" + std::to_string(ours)), c.charset);
    int irq = 0;
    fresh.Open(1, irq, 2, 0);
    fresh.SetCarrierWatch(1);
    SendNow(fresh, "\xc9\xcd\x82");
    EXPECT_EQ(ReadFd(peer, c.shownToCaller.size()), c.shownToCaller);
    WriteAll(peer, "é╔z");
    EXPECT_EQ(ReadLine(fresh, c.keysRead.size()), c.keysRead);
    fresh.Close();
    close(ours);
    close(peer);
    ours = peer = -1;
  }
}

// A line the door dials: a TCP port and a Unix socket the BBS listens on, plain or telnet;
// a port nobody listens on is a lost carrier at once, with the reason for the sysop.
TEST_F(HostLineTest, ConnectionsTheDoorMakes) {
  int listener = -1;
  sockaddr_in address{};
  ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(listener, address));
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string path = "/tmp/tocsinet-line-" + std::to_string(getpid()) + ".sock";
  int unixListener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un unixAddress{};
  unixAddress.sun_family = AF_UNIX;
  std::strcpy(unixAddress.sun_path, path.c_str());
  unlink(path.c_str());
  ASSERT_EQ(bind(unixListener, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress), 0);
  ASSERT_EQ(listen(unixListener, 1), 0);
  const struct {
    std::string setting;
    int listener;
    bool telnet;
  } cases[] = {
      {"connect:127.0.0.1:" + port, listener, false},
      // 127.0.0.1 written short, as WWIV's command line needs it to fit.
      {"connect:127.1:" + port, listener, false},
      {"connect+telnet:localhost:" + port, listener, true},
      {"unix:" + path, unixListener, false},
      {"unix+telnet:" + path, unixListener, true},
  };
  for (const auto& c : cases) {
    HostLine dialled;
    dialled.Configure(ParseLineSetting(c.setting));
    int irq = 0;
    dialled.Open(1, irq, 2, 0);
    dialled.SetCarrierWatch(1);
    int bbs = accept(c.listener, nullptr, nullptr);
    ASSERT_GE(bbs, 0) << c.setting;
    EXPECT_EQ(dialled.CarrierLost(), 0) << c.setting;
    if (c.telnet) {
      EXPECT_EQ(ReadFd(bbs, 15).rfind("\xff\xfb\x01", 0), 0u) << c.setting << ": the door offers to echo first";
    }
    SendNow(dialled, "hi\xff");
    EXPECT_EQ(ReadFd(bbs, c.telnet ? 4 : 3), c.telnet ? "hi\xff\xff" : "hi\xff") << c.setting;
    WriteAll(bbs, "k\r\n");
    EXPECT_EQ(ReadLine(dialled, 2), "k\r") << c.setting;
    dialled.SetDtr(0);
    char byte;
    EXPECT_EQ(read(bbs, &byte, 1), 0) << c.setting << ": hang-up closes the connection";
    close(bbs);
  }
  close(listener);
  close(unixListener);
  unlink(path.c_str());

  for (const std::string& nobody : {"connect:127.0.0.1:" + port, "unix:" + path}) {
    const size_t reports = machine.sysopReports.size();
    HostLine refused;
    refused.Configure(ParseLineSetting(nobody));
    int irq = 0;
    auto start = Clock::now();
    refused.Open(1, irq, 2, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << nobody;
    EXPECT_EQ(refused.CarrierLost(), 1) << nobody;
    ASSERT_EQ(machine.sysopReports.size(), reports + 1) << nobody;
    EXPECT_EQ(machine.sysopReports[reports].rfind("TOCSINET_LINE=" + nobody + ": cannot connect: ", 0), 0u)
        << machine.sysopReports[reports];
  }
}

// A BBS that asks the door to end while the door still dials it is not waited out: the
// dialling gives up and says why, and the door's end follows.
TEST_F(HostLineTest, DiallingGivesUpWhenTheDoorIsAskedToEnd) {
  const std::string path = "/tmp/tocsinet-busy-" + std::to_string(getpid()) + ".sock";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  unlink(path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // The queue filled by callers it never takes: a further connection waits for room.
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    waiting.push_back(fd);
  }
  gTerminateSignal = SIGTERM;
  const size_t reports = machine.sysopReports.size();
  HostLine dialled;
  dialled.Configure(ParseLineSetting("unix:" + path));
  int irq = 0;
  dialled.Open(1, irq, 2, 0);
  gTerminateSignal = 0;
  EXPECT_EQ(dialled.CarrierLost(), 1);
  ASSERT_EQ(machine.sysopReports.size(), reports + 1);
  EXPECT_EQ(machine.sysopReports[reports], "TOCSINET_LINE=unix:" + path + ": not connected: the door was asked to end first");
  for (int fd : waiting) close(fd);
  close(listener);
  unlink(path.c_str());
}

// Should a layer between the read and the buffer ever give more bytes than it was given,
// the excess waits in order and the line reads no more until it has gone in.
TEST(LineReceiveTest, MoreThanTheRingHoldsIsKeptInOrder) {
  LineReceive ring;
  std::string sent;
  for (size_t i = 0; i < LineReceive::kCapacity + 100; ++i) sent += static_cast<char>('a' + i % 26);
  ring.Take(reinterpret_cast<const unsigned char*>(sent.data()), sent.size());
  EXPECT_EQ(ring.Free(), 0u);
  std::string got;
  while (!ring.Empty()) got += static_cast<char>(ring.Pop());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(ring.Free(), LineReceive::kCapacity);
}

TEST_F(HostLineTest, TelnetWithARealClient) {
  int listener = -1;
  sockaddr_in address{};
  ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(listener, address));
  std::string port = std::to_string(ntohs(address.sin_port));
  int terminal = -1;
  pid_t client = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (client == 0) {
    execl("/usr/bin/telnet", "telnet", "-8", "-E", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(client, 0);
  ours = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(ours, 0);
  OpenLine("telnet:" + std::to_string(ours));
  std::string shown = ReadFdUntil(terminal, "Escape character");
  // Let the client's answers to our offers arrive and be taken out.
  SendNow(line, "Hello\r\n");
  shown += ReadFdUntil(terminal, "Hello");
  EXPECT_NE(shown.find("Hello"), std::string::npos) << shown;
  for (int i = 0; i < 20; ++i) {
    line.Pump();
    usleep(10000);
  }
  EXPECT_EQ(line.CharWaiting(), 0) << "negotiation is not input";
  WriteAll(terminal, "ab\r");
  EXPECT_EQ(ReadLine(line, 3), "ab\r");
  WriteAll(terminal, "\xff" "c");
  EXPECT_EQ(ReadLine(line, 2), "\xff" "c") << "the client doubled 255; it arrives once";
  SendNow(line, "[\xff]");
  std::string tail = ReadFdUntil(terminal, "]");
  EXPECT_NE(tail.find("[\xff]"), std::string::npos) << "our 255 reaches the client as 255";
  EXPECT_EQ(line.CarrierLost(), 0);
  kill(client, SIGTERM);
  int status = 0;
  waitpid(client, &status, 0);
  close(terminal);
  EXPECT_TRUE(WaitForCarrierLoss(line));
}

// --- Standard input and output, in a child process so the test's own stay as they are ---

// Runs body in a child whose standard input and output are in and out; answers its exit
// status (or -1 when it did not exit normally).
template <typename Body>
int RunWithStdio(int in, int out, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StdioLineTest, EchoesUntilEndOfFileThenTheCarrierIsGone) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  WriteAll(toChild[1], Bytes("hello\r\n\r\0!"));
  close(toChild[1]);
  int status = RunWithStdio(toChild[0], fromChild[1], [&] {
    close(fromChild[0]);
    close(fromChild[1]);
    HostLine line;
    line.Configure(ParseLineSetting("stdio"));
    int irq = 0;
    line.Open(1, irq, 2, 0);
    line.SetCarrierWatch(1);
    for (int i = 0; i < 1000; ++i) {
      while (line.CharWaiting() != 0) {
        char c = static_cast<char>(line.ReadChar());
        SendNow(line, std::string(1, c));
      }
      if (line.CarrierLost() != 0) {
        line.Close();
        return 0;
      }
      usleep(2000);
    }
    return 1;
  });
  close(toChild[0]);
  close(fromChild[1]);
  EXPECT_EQ(status, 0) << "the line saw the end of its input";
  std::string echoed = ReadFd(fromChild[0], 100);
  close(fromChild[0]);
  // The end may be seen before the last bytes were read; what came, came in order.
  EXPECT_EQ(echoed, std::string("hello\r\r!").substr(0, echoed.size()));
}

TEST(StdioLineTest, BrokenOutputIsALostCarrierNotADeath) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  close(fromChild[0]);  // nobody will ever read what the door sends
  int status = RunWithStdio(toChild[0], fromChild[1], [&] {
    close(toChild[1]);
    signal(SIGPIPE, SIG_DFL);
    HostLine line;
    line.Configure(ParseLineSetting("stdio"));
    int irq = 0;
    line.Open(1, irq, 2, 0);
    line.SetCarrierWatch(1);
    SendNow(line, "anyone?");
    return line.CarrierLost() != 0 ? 0 : 1;
  });
  close(toChild[0]);
  close(toChild[1]);
  close(fromChild[1]);
  // A write into a pipe with no reader raises SIGPIPE; the line must not let it kill.
  EXPECT_EQ(status, 0);
}

// A cooked pseudo-terminal on standard input and output (what many BBSes give a door):
// raw for the session, restored after, and a hang-up closes it at once.
TEST(StdioLineTest, CookedTerminalGoesRawComesBackAndHangsUp) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(master, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new pseudo-terminal starts cooked";
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    close(slave);
    close(master);
    close(ready[0]);
    close(go[1]);
    HostLine line;
    line.Configure(ParseLineSetting("stdio"));
    int irq = 0;
    char byte = 'R';
    for (int round = 0; round < 2; ++round) {
      if (round > 0 && read(go[0], &byte, 1) != 1) _exit(1);
      line.Open(1, irq, 2, 0);
      line.SetCarrierWatch(1);
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      std::string got = ReadLine(line, 3);
      SendNow(line, got);
      if (read(go[0], &byte, 1) != 1) _exit(3);
      if (round == 0) line.Close();  // the first session ends the ordinary way
      else line.SetDtr(0);           // the second hangs up
      if (write(ready[1], &byte, 1) != 1) _exit(4);
    }
    if (read(go[0], &byte, 1) != 1) _exit(5);
    _exit(0);
  }
  close(slave);
  close(ready[1]);
  close(go[0]);
  char byte = 0;
  for (int round = 0; round < 2; ++round) {
    if (round > 0) {
      ASSERT_EQ(write(go[1], &byte, 1), 1);
    }
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    termios during{};
    ASSERT_EQ(tcgetattr(master, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    WriteAll(master, "x\r\x03");
    EXPECT_EQ(ReadFd(master, 3), "x\r\x03") << "no echo, no CR to LF, ^C is a byte; sent back as it came";
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "round " << round;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << "round " << round;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << "round " << round;
  }
  // The door has hung up but not ended: the BBS's side sees the terminal closed already.
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_NE(p.revents & POLLHUP, 0) << "hang-up closes standard input and output at once";
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master);
  close(ready[0]);
  close(go[1]);
}

}  // namespace
