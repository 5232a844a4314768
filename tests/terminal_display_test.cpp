// The terminal part's display on a pseudo-terminal: the modes it gives back are the ones it
// took whatever was done to the terminal meanwhile, keys typed faster than they are taken are
// never lost, and a terminal that hangs up is let go without a byte more.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_renderer.h"
#include "tests/support/pty.h"

using namespace tocsinet;

namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

std::vector<uint8_t> BlankCells() {
  std::vector<uint8_t> cells(kScreenBytes);
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  return cells;
}

// Waits until the slave has bytes to read (what the test typed has come through).
bool SlaveReadable(int slave) {
  pollfd p{slave, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

TEST(TerminalDisplay, GivesBackTheModesItTookWhateverAChildLeft) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE((before.c_lflag & ECHO) != 0 && (before.c_lflag & ICANON) != 0);
  std::vector<uint8_t> cells = BlankCells();

  TerminalDisplay display;
  ASSERT_TRUE(display.Take(pty.slave, false));
  display.Enter();
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_NE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0) << "a stuck terminal would hold the program up";

  // A child gets the terminal's own modes, and dies leaving it raw with no echo.
  display.Suspend();
  termios forChild{};
  ASSERT_EQ(tcgetattr(pty.slave, &forChild), 0);
  EXPECT_TRUE(SameModes(forChild, before));
  termios leftByChild = before;
  cfmakeraw(&leftByChild);
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &leftByChild), 0);
  display.Enter();
  display.Draw(cells.data(), 0, 0, true);

  display.GiveBack(cells.data());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(SameModes(after, before)) << "the shell would be left without echo";
  EXPECT_FALSE(display.Taken());
  display.GiveBack(cells.data());  // twice is harmless
}

// Entering writes nothing of its own: the screen's own screen leads the first frame, in its
// write, after a child as at the start, and only then.
TEST(TerminalDisplay, TheScreenComesUpWithItsFirstFrame) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  std::vector<uint8_t> cells = BlankCells();
  TerminalDisplay display;
  ASSERT_TRUE(display.Take(pty.slave, false));
  const std::string enter = "\x1b[?1049h";
  for (const char* when : {"at the start", "after a child"}) {
    display.Enter();
    EXPECT_EQ(ReadUntilMarker(pty.master, pty.slave), "") << when;
    cells[0] = 'a';
    ASSERT_EQ(display.Draw(cells.data(), 0, 0, true), ConsoleRenderer::DrawResult::kDrawn);
    std::string first = ReadUntilMarker(pty.master, pty.slave);
    EXPECT_EQ(first.rfind(enter, 0), 0u) << when;
    EXPECT_NE(first.find('a'), std::string::npos) << when;
    cells[0] = 'b';
    display.Draw(cells.data(), 0, 0, true);
    EXPECT_EQ(ReadUntilMarker(pty.master, pty.slave).find(enter), std::string::npos) << when;
    display.Suspend();
    ReadUntilMarker(pty.master, pty.slave);
  }
  display.GiveBack(cells.data());
}

TEST(TerminalDisplay, KeysTypedFasterThanTakenAreNeverLost) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  TerminalDisplay display;
  ASSERT_TRUE(display.Take(pty.slave, false));
  display.Enter();
  // Far more than the keyboard buffer holds, with sequences among the plain keys.
  std::string typed;
  for (int i = 0; i < 30; ++i) {
    typed += static_cast<char>('a' + i % 26);
    typed += "\x1b[A";
  }
  ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(SlaveReadable(pty.slave));

  std::vector<uint16_t> got;
  for (int round = 0; round < 1000 && got.size() < 60; ++round) {
    if (display.Keys().Keys().empty() && !SlaveReadable(pty.slave)) break;
    ASSERT_TRUE(display.ReadKeys(0));
    EXPECT_LE(display.Keys().Keys().size(), kConsoleKeyBufferSize);
    // Taken a few at a time, as a busy program takes them.
    for (int k = 0; k < 4 && !display.Keys().Keys().empty(); ++k) {
      got.push_back(display.Keys().Keys().front());
      display.Keys().Keys().pop_front();
    }
  }
  ASSERT_EQ(got.size(), 60u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(CharOf(got[i * 2]), 'a' + i % 26) << "key " << i * 2;
    EXPECT_EQ(got[i * 2 + 1], MakeBiosKey(72, 0)) << "key " << i * 2 + 1 << ": Up";
  }
  display.GiveBack(BlankCells().data());
}

TEST(TerminalDisplay, AHungUpTerminalIsLetGo) {
  Pty pty;
  ASSERT_TRUE(pty.Open());
  TerminalDisplay display;
  ASSERT_TRUE(display.Take(pty.slave, false));
  display.Enter();
  pty.CloseMaster();
  EXPECT_FALSE(display.ReadKeys(0));
  EXPECT_FALSE(display.Taken());
  EXPECT_FALSE(display.Entered());
  std::vector<uint8_t> cells = BlankCells();
  EXPECT_EQ(display.Draw(cells.data(), 0, 0, true), ConsoleRenderer::DrawResult::kUpToDate);
  display.GiveBack(cells.data());
}

TEST(TerminalDisplay, TakesNoDescriptorThatIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  TerminalDisplay display;
  EXPECT_FALSE(display.Take(pipeEnds[1], false));
  EXPECT_FALSE(display.Taken());
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}


// The picture left on a terminal: rows up to the last one with text, blank rows between them
// kept, and the same text whether it is asked for alone or after what a caller has already.
TEST(TerminalPicture, EndsAtTheLastRowWithTextWhateverComesBefore) {
  ConsoleRenderer renderer;
  std::vector<uint8_t> cells = BlankCells();
  EXPECT_EQ(renderer.PictureLines(cells.data()), "");
  std::string prefix = "before";
  renderer.AppendPictureLines(prefix, cells.data());
  EXPECT_EQ(prefix, "before") << "a blank screen adds nothing";

  cells[0] = 'A';
  cells[2 * kScreenColumns * 2] = 'C';
  std::string picture = renderer.PictureLines(cells.data());
  EXPECT_EQ(std::count(picture.begin(), picture.end(), '\n'), 3) << picture;
  EXPECT_NE(picture.find("A\x1b[0m\r\n\x1b[0m\r\n"), std::string::npos) << "the blank row between is kept";
  EXPECT_EQ(picture.substr(picture.size() - 7), "C\x1b[0m\r\n");
  prefix = "before";
  renderer.AppendPictureLines(prefix, cells.data());
  EXPECT_EQ(prefix, "before" + picture);
}

}  // namespace
