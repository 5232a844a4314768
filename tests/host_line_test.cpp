// Tests of the caller's line on the host, over real descriptors: socket pairs, loopback
// TCP, pseudo-terminals, pipes on a child's standard input and output, and the Debian
// telnet client as a real telnet peer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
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
#include "platform/host/line_setting.h"
#include "platform/testmachine/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Generous: these guard against a hang, they do not time anything.
constexpr auto kPatience = std::chrono::seconds(10);

// A literal's bytes, embedded NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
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
    line.Configure(setting, -1);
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

TEST(LineSettingTest, EveryFormAndItsMistakes) {
  struct Case {
    std::string text;
    int dropFileHandle;
    LineKind kind;
    int fd;
    std::string path;
  };
  const Case cases[] = {
      {"stdio", -1, LineKind::Stdio, -1, ""},
      {"STDIO", -1, LineKind::Stdio, -1, ""},
      {"socket:5", 9, LineKind::Socket, 5, ""},
      {"telnet:12", -1, LineKind::Telnet, 12, ""},
      {"socket", 9, LineKind::Socket, 9, ""},
      {"telnet", 7, LineKind::Telnet, 7, ""},
      {"tty:/dev/pts/4", -1, LineKind::Tty, -1, "/dev/pts/4"},
      {"socket", -1, LineKind::Unusable, -1, ""},
      {"socket:", 9, LineKind::Unusable, -1, ""},
      {"socket:-1", 9, LineKind::Unusable, -1, ""},
      {"telnet:4x", 9, LineKind::Unusable, -1, ""},
      {"tty:", -1, LineKind::Unusable, -1, ""},
      {"modem", -1, LineKind::Unusable, -1, ""},
      {"stdio:1", -1, LineKind::Unusable, -1, ""},
  };
  for (const Case& c : cases) {
    LineSetting setting = ParseLineSetting(c.text, c.dropFileHandle);
    EXPECT_EQ(setting.kind, c.kind) << c.text;
    if (c.kind == LineKind::Unusable) {
      EXPECT_NE(setting.problem.find("TOCSINET_LINE=" + c.text), std::string::npos) << setting.problem;
    } else {
      EXPECT_EQ(setting.fd, c.fd) << c.text;
      EXPECT_EQ(setting.path, c.path) << c.text;
    }
  }
}

TEST_F(HostLineTest, PortZeroIsAnInactiveDriver) {
  MakeSocketPair();
  line.Configure("socket:" + std::to_string(ours), -1);
  int irq = 0;
  line.Open(0, irq, 2, 0);
  WriteAll(peer, "x");
  line.SendString("hello");
  EXPECT_EQ(line.CharWaiting(), 0);
  EXPECT_EQ(line.CarrierLost(), 0);
  EXPECT_EQ(line.InputFd(), -1);
  EXPECT_FALSE(line.IsSameStream(ours)) << "a local session has no caller's stream";
  pollfd p{peer, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing was sent";
}

TEST_F(HostLineTest, SocketCarriesBytesBothWaysAndKnowsItsStream) {
  MakeSocketPair();
  OpenLine("socket:" + std::to_string(ours));
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  line.SendString(every);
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
      fresh.Configure(std::string(c.kind) + ":" + std::to_string(ours), -1);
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
  line.SendString(std::string(100000, 'z'));
  line.SendString("more");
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
  line.SendString("hello");
  EXPECT_EQ(ReadFd(peer, 5), "hello");
  linger abort{1, 0};  // close with a reset
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(peer);
  peer = -1;
  for (int i = 0; i < 20; ++i) line.SendString(std::string(70000, 'q'));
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
  line.SendString("after");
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
  line.SendString(std::string(200000, 'w'));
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

TEST_F(HostLineTest, UnusableSettingTellsTheSysopAndCountsAsNoCarrier) {
  line.Configure("socket", -1);
  int irq = 0;
  line.Open(1, irq, 2, 0);
  EXPECT_EQ(line.CarrierLost(), 1);
  ASSERT_EQ(machine.sysopReports.size(), 1u);
  EXPECT_NE(machine.sysopReports[0].find("DOOR32.SYS"), std::string::npos) << machine.sysopReports[0];
  line.SendString("nothing");
  EXPECT_EQ(line.CharWaiting(), 0);

  // A descriptor that is not open, and a device that does not exist: each report names it.
  const struct {
    const char* setting;
    const char* named;
  } unusable[] = {{"socket:987", "987"}, {"tty:/nonexistent/ttyZ9", "/nonexistent/ttyZ9"}};
  for (const auto& c : unusable) {
    const size_t reports = machine.sysopReports.size();
    HostLine other;
    other.Configure(c.setting, -1);
    other.Open(1, irq, 2, 0);
    EXPECT_EQ(other.CarrierLost(), 1) << c.setting;
    ASSERT_EQ(machine.sysopReports.size(), reports + 1) << c.setting;
    EXPECT_NE(machine.sysopReports[reports].find(c.named), std::string::npos) << c.setting;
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
  line.SendString("out\r\n\xfe");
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
  line.SendString("into the void");
  EXPECT_EQ(line.InputFd(), -1);
}

// --- Telnet ---

TEST_F(HostLineTest, TelnetNegotiatesDoublesIacAndKeepsCommandsOutOfTheInput) {
  MakeSocketPair();
  OpenLine("telnet:" + std::to_string(ours));
  // WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY.
  const std::string expected = Bytes("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00");
  EXPECT_EQ(ReadFd(peer, expected.size()), expected);
  line.SendString("x\xffy");
  EXPECT_EQ(ReadFd(peer, 4), "x\xff\xffy");
  // The peer agrees to ours, offers terminal type (refused), and sends data between commands.
  std::string fromPeer = Bytes("\xff\xfd\x01\xff\xfb\x18" "a\xff\xff" "b\xff\xf6" "c\r"
                                 "\0d\xff\xfa\x18\x00xterm\xff\xf0" "e");
  WriteAll(peer, fromPeer);
  EXPECT_EQ(ReadLine(line, 7), "a\xff" "bc\rde");
  EXPECT_EQ(ReadFd(peer, 3), "\xff\xfe\x18") << "DONT TERMINAL-TYPE";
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
  line.SendString("Hello\r\n");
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
  line.SendString("[\xff]");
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
    line.Configure("stdio", -1);
    int irq = 0;
    line.Open(1, irq, 2, 0);
    line.SetCarrierWatch(1);
    for (int i = 0; i < 1000; ++i) {
      while (line.CharWaiting() != 0) {
        char c = static_cast<char>(line.ReadChar());
        line.SendString(std::string(1, c));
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
    line.Configure("stdio", -1);
    int irq = 0;
    line.Open(1, irq, 2, 0);
    line.SetCarrierWatch(1);
    line.SendString("anyone?");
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
    line.Configure("stdio", -1);
    int irq = 0;
    char byte = 'R';
    for (int round = 0; round < 2; ++round) {
      if (round > 0 && read(go[0], &byte, 1) != 1) _exit(1);
      line.Open(1, irq, 2, 0);
      line.SetCarrierWatch(1);
      if (write(ready[1], &byte, 1) != 1) _exit(2);
      std::string got = ReadLine(line, 3);
      line.SendString(got);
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
