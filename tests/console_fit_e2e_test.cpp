// The real binary's console on sysop terminals of other sizes than the PC's screen: the demo
// started from a shell on an 80 x 24 terminal shows the caller on the status line, a
// console named by path follows its window's size without a SIGWINCH, and the door's last
// picture stays readable on the terminal after the door has ended.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kAltKeys = " Tocsinet 1.10  Alt: C Chat";
const std::string kReturning = "Returning to BBS...";
const std::string kPrompt = "-->";

bool RowStartsWith(const TerminalScreen& screen, int row, const std::string& text) {
  return screen.Row(row, 0, static_cast<int>(text.size())) == text;
}

std::string Shown(const TerminalScreen& screen) {
  std::string out;
  for (const std::string& row : screen.Rows()) out += row + "\n";
  return out;
}

// The demo as its README section runs it, from a shell on the sysop's own terminal.
TEST(ConsoleFitEndToEnd, DemoOnAnEightyByTwentyFourTerminal) {
  Pty terminal;
  ASSERT_TRUE(terminal.Open(false, 24, 80));
  ProgramLaunch launch;
  launch.program = TOCSINET_SOURCE_DIR "/examples/demo/run-demo";
  launch.environment = {"TOCSINET_BIN=" TOCSINET_BINARY_DIR "/alert/tocsinet", "TERM=xterm-256color",
                        "TOCSINET_SOUND=none", "TOCSINET_LOG=none"};
  launch.input = launch.output = terminal.slave;
  launch.controllingTerminal = true;
  ProgramRun demo;
  ASSERT_TRUE(demo.Start(launch));
  TerminalScreen screen(24, 80, true);
  const int stream = demo.Watch(terminal.master, &screen);

  // The caller as the demo board's DORINFO1.DEF names them, once the door has read it.
  const std::string name = " DEMO CALLER";
  bool named = demo.PumpUntil([&] { return RowStartsWith(screen, 23, name); }, 30);
  EXPECT_TRUE(named) << "the status line's caller row is not the terminal's last row:\n" << Shown(screen);
  EXPECT_TRUE(RowStartsWith(screen, 22, kAltKeys)) << Shown(screen);

  // The sysop makes the window one row taller: the door's own terminal sends SIGWINCH, and
  // the whole screen is drawn again at the top left. The demo goes on to its end meanwhile,
  // so the frame after the resize is looked at on a screen of its own.
  size_t resizedAt = demo.Received(stream).size();
  ASSERT_TRUE(terminal.Resize(25, 80));
  EXPECT_TRUE(demo.WaitForEnd(60));
  EXPECT_TRUE(demo.ExitedCleanly());
  const std::string& bytes = demo.Received(stream);
  size_t repaint = bytes.find("\x1b[2J", resizedAt);
  ASSERT_NE(repaint, std::string::npos) << "no repaint after the resize";
  TerminalScreen repainted(25, 80, true);
  repainted.Feed(bytes.substr(0, bytes.find("\x1b[?25h", repaint)));
  EXPECT_TRUE(RowStartsWith(repainted, 24, name)) << Shown(repainted);
  EXPECT_TRUE(RowStartsWith(repainted, 23, kAltKeys)) << Shown(repainted);
  EXPECT_EQ(repainted.Row(0, 2, 21), "Tocsinet Version 1.10") << Shown(repainted);
}

class ConsoleByPathTest : public FolderTest {};

// A console named by path: sized again while the door waits (the door is not in its
// terminal's foreground, so no SIGWINCH reaches it), and the last picture left when the
// sysop's Alt-X ends the door.
TEST_F(ConsoleByPathTest, FollowsTheWindowAndKeepsTheLastPicture) {
  // No configuration file: the door asks the sysop for one and waits at the console.
  WriteFile("DOOR.SYS", DoorSysText());
  Pty console;
  ASSERT_TRUE(console.Open(false, 25, 80));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_LOG=none", "COMSPEC=/bin/sh"};
  launch.input = launch.output = pair[1];
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  close(pair[1]);
  door.Watch(pair[0]);
  TerminalScreen screen(25, 80, true);
  door.Watch(console.master, &screen);

  const std::string name = " Test Caller";
  ASSERT_TRUE(door.PumpUntil([&] { return RowStartsWith(screen, 24, name) && Shown(screen).find(kPrompt) != std::string::npos; }, 30))
      << Shown(screen);
  int promptRow = 0;
  while (promptRow < 25 && !RowStartsWith(screen, promptRow, kPrompt)) ++promptRow;

  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{20, 60}, Size{30, 100}, Size{24, 80}}) {
    ASSERT_TRUE(console.Resize(size.rows, size.columns));
    screen.Resize(size.rows, size.columns);
    int statusRow = size.rows < 25 ? size.rows - 1 : 24;
    bool fitted = door.PumpUntil(
        [&] {
          return RowStartsWith(screen, statusRow, name) && RowStartsWith(screen, statusRow - 1, kAltKeys.substr(0, 20)) &&
                 RowStartsWith(screen, promptRow, kPrompt);
        },
        30);
    EXPECT_TRUE(fitted) << size.columns << "x" << size.rows << ":\n" << Shown(screen);
    EXPECT_EQ(screen.Cursor().row, promptRow) << "the cursor's row is shown";
    if (size.columns > 80) {
      EXPECT_EQ(screen.Row(0, 80, 20), std::string(20, ' ')) << "nothing right of the screen";
    }
  }

  // Alt-X: the sysop sends the caller back to the BBS.
  ASSERT_EQ(write(console.master, "\x1bx", 2), 2);
  ASSERT_TRUE(door.WaitForEnd(30));
  for (int i = 0; i < 5; ++i) door.Pump(20);
  EXPECT_TRUE(door.ExitedCleanly());
  close(pair[0]);

  // On the normal screen now: the 24 rows the terminal showed, scrolled up one row for what
  // comes next, with the notice on the status line's bottom row.
  EXPECT_FALSE(screen.AltScreen());
  EXPECT_NE(screen.Row(22).find(kReturning), std::string::npos) << Shown(screen);
  EXPECT_TRUE(RowStartsWith(screen, 21, kAltKeys)) << Shown(screen);
  EXPECT_EQ(screen.Cursor().row, 23);
  EXPECT_TRUE(screen.CursorVisible());
}

}  // namespace
