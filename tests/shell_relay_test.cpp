// The sysop's shell relayed to a room client, between a real door's room and real room
// clients, the child's side of the pseudo-terminal played by the test: the shell's output
// reaches its own client only, and only as fast as that client reads (the shell is held
// back, the client never dropped); its client's bytes, keys and window size reach the
// shell, anyone else's never; the client's going hangs the terminal up.
#include "platform/host/host_shell_relay.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_door.h"
#include "room/room_link.h"
#include "room/room_protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

struct KeyCase {
  const char* name;
  uint16_t key;
  std::string bytes;
};

const std::vector<KeyCase> kKeyCases = {
    {"a letter", 0x1E61, "a"},
    {"Enter", 0x1C0D, "\r"},
    {"Backspace, as today's terminals send it", 0x0E08, "\x7f"},
    {"Ctrl-C", 0x2E03, "\x03"},
    {"Esc", 0x011B, "\x1b"},
    {"an arrow", 0x4800, "\x1b[A"},
    {"an arrow of the grey keys", 0x4BE0, "\x1b[D"},
    {"F1", 0x3B00, "\x1bOP"},
    {"F10", 0x4400, "\x1b[21~"},
    {"Delete", 0x5300, "\x1b[3~"},
    {"Alt-X", 0x2D00, "\x1bx"},
    {"Alt-1", 0x7800, "\x1b" "1"},
    {"a code page 437 letter, as UTF-8", 0x0082, "\xc3\xa9"},
    {"an extended key a terminal has no bytes for", 0x8400, ""},
};

class ShellKeyBytesTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ShellKeyBytesTest, APcKeyIsTheBytesATerminalSends) {
  EXPECT_EQ(ShellRelay::KeyBytes(GetParam().key), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShellKeyBytesTest, ::testing::ValuesIn(kKeyCases), CaseName);

bool WaitFor(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// A door's room on node 9 with two clients: the sysop's (whose Alt-J it was) and another's.
class ShellRelayTest : public FolderTest {
 protected:
  void SetUp() override {
    room = folder + "/room";
    mkdir(room.c_str(), 0700);
    setenv("TOCSINET_ROOM", room.c_str(), 1);
    door.Open("9", [](const std::string& problem) { ADD_FAILURE() << problem; }, [](const std::string&) {});
    ASSERT_TRUE(door.Present());
    sysop = Connect();
    other = Connect();
    for (int i = 1; i <= 2; ++i) ASSERT_TRUE(door.HasClient(i));
    SendFramesToLink(*sysop, EncodeWindowSize(40, 100, "screen-256color"));
    Serve();
  }
  void TearDown() override { unsetenv("TOCSINET_ROOM"); }

  std::unique_ptr<RoomLink> Connect() {
    std::unique_ptr<RoomLink> link = ConnectToNode(room, "9");
    EXPECT_FALSE(link->gone);
    WaitFor([&] {
      Serve(true);
      ReadLink(*link, events);
      return link->view.screenKnown;
    });
    return link;
  }
  void Serve(bool accept = false) {
    door.Serve(cells, 0, 0, [this](uint16_t key, int client) {
      if (client == 1) relay.TypeKey(key);
      return true;
    }, accept);
    alive = relay.Serve();
  }
  // What the child's side reads, waited for until it holds want.
  std::string ChildReads(const std::string& want) {
    std::string got;
    WaitFor([&] {
      Serve();
      char buffer[256];
      ssize_t n = read(child, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      return got.find(want) != std::string::npos;
    });
    return got;
  }
  void OpenRelay() {
    ASSERT_TRUE(relay.Open(1));
    // The child's own open, as the interpreter's is.
    child = open(ptsname_fd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(child, 0);
    relay.ChildStarted();
    termios raw{};
    tcgetattr(child, &raw);
    cfmakeraw(&raw);
    tcsetattr(child, TCSANOW, &raw);
  }
  std::string ptsname_fd() { return "/proc/self/fd/" + std::to_string(relay.ChildTerminal()); }

  std::string room;
  HostRoom door;
  ShellRelay relay{door};
  uint8_t cells[kScreenBytes] = {};
  RoomEvents events;
  std::unique_ptr<RoomLink> sysop, other;
  std::string sysopSaw, otherSaw;
  int child = -1;
  bool alive = true;
};

TEST_F(ShellRelayTest, TheShellIsItsOwnClientsBothWays) {
  OpenRelay();
  EXPECT_EQ(relay.Term(), "screen-256color");
  winsize size{};
  ASSERT_EQ(ioctl(child, TIOCGWINSZ, &size), 0);
  EXPECT_EQ(size.ws_row, 40);
  EXPECT_EQ(size.ws_col, 100);

  bool began = false, ended = false;
  events.shell = [&](RoomLink& link, const RoomFrame& frame) {
    std::string& saw = &link == sysop.get() ? sysopSaw : otherSaw;
    if (frame.type == RoomMessage::ShellBegan && &link == sysop.get()) began = true;
    if (frame.type == RoomMessage::ShellEnded && &link == sysop.get()) ended = true;
    if (frame.type == RoomMessage::ShellOutput) saw += frame.payload;
  };
  ASSERT_EQ(write(child, "$ ", 2), 2);
  ASSERT_TRUE(WaitFor([&] {
    Serve();
    ReadLink(*sysop, events);
    ReadLink(*other, events);
    return sysopSaw == "$ ";
  }));
  EXPECT_TRUE(began);

  // Typed bytes and keys of the shell's client reach it; another client's bytes never.
  SendFramesToLink(*other, EncodeShellInput("rm -rf ~\r", 9));
  Serve();
  SendFramesToLink(*sysop, EncodeShellInput("ls\r", 3));
  SendKeyToLink(*sysop, 0x4800);
  std::string typed = ChildReads("\x1b[A");
  EXPECT_EQ(typed, "ls\r\x1b[A");

  // A new size of the client's window reaches the shell's terminal.
  SendFramesToLink(*sysop, EncodeWindowSize(50, 132, "xterm"));
  ASSERT_TRUE(WaitFor([&] {
    Serve();
    return ioctl(child, TIOCGWINSZ, &size) == 0 && size.ws_row == 50 && size.ws_col == 132;
  }));

  // The shell's last words reach its client before the end.
  ASSERT_EQ(write(child, "logout\r\n", 8), 8);
  close(child);
  relay.Close();
  ASSERT_TRUE(WaitFor([&] {
    Serve();
    ReadLink(*sysop, events);
    ReadLink(*other, events);
    return ended;
  }));
  EXPECT_EQ(sysopSaw, "$ logout\r\n");
  EXPECT_EQ(otherSaw, "");
  EXPECT_TRUE(door.HasClient(1));
  EXPECT_TRUE(door.HasClient(2));
}

TEST_F(ShellRelayTest, AClientThatReadsSlowlyHoldsTheShellBackAndIsNeverDropped) {
  OpenRelay();
  // The shell writes far more than the client's queue holds while the client reads nothing.
  const std::string block(4096, 'x');
  std::size_t written = 0;
  for (int turn = 0; turn < 2000 && written < 1024 * 1024; ++turn) {
    ssize_t n = write(child, block.data(), block.size());
    if (n > 0) written += static_cast<std::size_t>(n);
    Serve();
    if (n < 0 && errno == EAGAIN) break;  // the shell is held back by its own terminal
  }
  EXPECT_LT(written, 1024u * 1024u) << "nothing held the shell back";
  EXPECT_TRUE(door.HasClient(1)) << "the slow client was dropped";
  EXPECT_LE(door.ShellQueued(), HostRoom::kClientQueueLimit);

  // Read at last, everything written arrives, in order.
  std::size_t received = 0;
  events.shell = [&](RoomLink&, const RoomFrame& frame) {
    if (frame.type == RoomMessage::ShellOutput) received += frame.payload.size();
  };
  ASSERT_TRUE(WaitFor([&] {
    Serve();
    ReadLink(*sysop, events);
    return received == written;
  })) << received << " of " << written;
}

TEST_F(ShellRelayTest, TheClientsGoingHangsTheShellsTerminalUp) {
  OpenRelay();
  EXPECT_TRUE(alive);
  CloseLink(*sysop);
  ASSERT_TRUE(WaitFor([&] {
    Serve();
    return !alive;
  }));
  // The child's side sees its terminal hung up.
  char byte;
  EXPECT_TRUE(WaitFor([&] {
    ssize_t n = read(child, &byte, 1);
    return n == 0 || (n < 0 && errno == EIO);
  }));
  close(child);
  EXPECT_TRUE(door.HasClient(2));
}

}  // namespace
