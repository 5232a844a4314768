// A sysop's terminal that stops taking bytes (its window frozen, its ssh link stuck) never
// holds the door up: the console's descriptor never blocks, a frame the terminal cannot
// take is given up after one short wait, and from then on nothing is written to it, not
// even a forced frame, until it has room again; then it gets a whole new picture.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"
#include "terminal/terminal_renderer.h"
#include "platform/machine.h"
#include "tests/support/pty.h"

using namespace tocsinet;

namespace {

using Result = ConsoleRenderer::DrawResult;

// A screen of one character in one colour, so that every frame changes every cell.
std::vector<uint8_t> Screen(int round) {
  std::vector<uint8_t> cells(kScreenBytes);
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = static_cast<uint8_t>('A' + (round + i / 2) % 26);
    cells[i + 1] = static_cast<uint8_t>(1 + round % 15);
  }
  return cells;
}

int Queued(int master) {
  int bytes = 0;
  ioctl(master, FIONREAD, &bytes);
  return bytes;
}

std::string Drain(int master) {
  std::string all;
  char buffer[4096];
  for (int idle = 0; idle < 20;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      all.append(buffer, static_cast<size_t>(n));
      idle = 0;
    } else {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return all;
}

TEST(ConsoleStall, AStuckTerminalIsLeftAloneUntilItHasRoom) {
  Pty terminal;
  ASSERT_TRUE(terminal.Open());
  int fd = open(terminal.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ConsoleRenderer renderer;

  // Nobody reads the terminal: frames go out until one cannot.
  int round = 0;
  Result result = Result::kDrawn;
  for (; round < 10000 && result != Result::kFailed; ++round) result = renderer.Draw(fd, Screen(round).data(), 0, 0, true);
  ASSERT_EQ(result, Result::kFailed) << "the terminal never filled up";
  EXPECT_TRUE(renderer.Stalled());

  // Forced frames, for longer than any rest a stuck terminal might once have had: none of
  // them writes a byte.
  const int queued = Queued(terminal.master);
  for (int i = 0; i < 100; ++i, ++round) {
    EXPECT_EQ(renderer.Draw(fd, Screen(round).data(), 0, 0, true), Result::kPostponed) << "frame " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_EQ(Queued(terminal.master), queued);
  EXPECT_TRUE(renderer.Stalled());

  // The window thaws, and the owner's loop finds room on it: a frame's interval later, the
  // next frame paints the whole screen.
  Drain(terminal.master);
  renderer.NoteTerminalHasRoom();
  EXPECT_EQ(renderer.Draw(fd, Screen(round).data(), 3, 4, true), Result::kPostponed) << "not at the first byte of room";
  std::this_thread::sleep_for(std::chrono::milliseconds(renderer.RetryInMs() + 1));
  ASSERT_EQ(renderer.Draw(fd, Screen(round).data(), 3, 4, true), Result::kDrawn);
  EXPECT_FALSE(renderer.Stalled());
  EXPECT_NE(Drain(terminal.master).find("\x1b[2J"), std::string::npos) << "not a whole new picture";
  close(fd);
}

// The door's console stuck: no wake-up of its own comes to try it again until the loop finds
// it has room again; the door's next sleeps then paint the whole picture.
TEST(ConsoleStall, TheLoopRepaintsAConsoleOnceItHasRoom) {
  Pty terminal;
  ASSERT_TRUE(terminal.Open());
  setenv("TOCSINET_CONSOLE", terminal.path.c_str(), 1);
  HostConsole console;
  console.Open(false, -1, -1);
  unsetenv("TOCSINET_CONSOLE");
  ASSERT_TRUE(console.Present());

  // Nobody reads the terminal, and it is full: the next frame cannot go.
  int filler = open(terminal.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  // The kernel moves what the terminal holds on towards its reader a moment later: full is
  // when a round after a rest takes nothing more.
  const std::string junk(4096, 'x');
  for (bool took = true; took;) {
    took = false;
    while (write(filler, junk.data(), junk.size()) > 0) took = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(filler);
  std::vector<uint8_t> cells = Screen(1);
  std::copy(cells.begin(), cells.end(), console.Memory());
  console.Flush(true);
  console.Flush(true);
  const long long wake = console.WakeInMs();
  EXPECT_TRUE(wake < 0 || wake > kConsoleRedrawIntervalMs) << "a stuck console wakes the door every " << wake << " ms";

  Drain(terminal.master);
  const long long giveUpAt = HostMonotonicNs() + 10LL * 1000 * 1000 * 1000;
  std::string painted;
  // As the door sleeps: its picture drawn before each wait, each wait as long as the console
  // lets it be.
  for (int turn = 0; turn < 100 && painted.find("\x1b[2J") == std::string::npos; ++turn) {
    console.Flush(true);
    const long long ms = console.WakeInMs();
    TheEventLoop().Turn(ms < 0 ? giveUpAt : HostMonotonicNs() + ms * 1000000LL);
    painted += Drain(terminal.master);
  }
  EXPECT_NE(painted.find("\x1b[2J"), std::string::npos) << "not a whole new picture";
  console.Close();
}

// The door's own terminal as the console of a local session: the console's descriptor never
// blocks, and the description the shell that started the door reads from stays as it was.
TEST(ConsoleStall, TheDoorsOwnTerminalIsNeverWaitedOn) {
  Pty terminal;
  ASSERT_TRUE(terminal.Open());
  const int savedIn = dup(0), savedOut = dup(1);
  ASSERT_GE(savedIn, 0);
  ASSERT_GE(savedOut, 0);
  ASSERT_EQ(dup2(terminal.slave, 0), 0);
  ASSERT_EQ(dup2(terminal.slave, 1), 1);
  setenv("TOCSINET_CONSOLE", "auto", 1);
  int consoleFlags = -1;
  {
    HostConsole console;
    console.Open(true, -1, -1);
    if (console.Present()) consoleFlags = fcntl(console.InputFd(), F_GETFL);
    console.Close();
  }
  const int shellFlags = fcntl(0, F_GETFL);
  dup2(savedIn, 0);
  dup2(savedOut, 1);
  close(savedIn);
  close(savedOut);
  unsetenv("TOCSINET_CONSOLE");
  ASSERT_GE(consoleFlags, 0) << "no console on the door's own terminal";
  EXPECT_NE(consoleFlags & O_NONBLOCK, 0);
  EXPECT_EQ(shellFlags & O_NONBLOCK, 0) << "the shell's standard input was made non-blocking";
}

}  // namespace
