// The older console on the real binaries: a window made a console by tocsinet-console-tty,
// which tocsinet-door hands the door to drive by its path. A door killed outright (SIGKILL)
// cannot give the window its modes back: the window gets them again, as it had them, from
// the wrappers, once no door holds it, so the sysop's window is never left raw (no Ctrl-C,
// no echo) and the next door never takes raw modes for the window's own.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_process.h"
#include "tests/support/program_on_terminal.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kConsoleTty = TOCSINET_SOURCE_DIR "/examples/wrappers/tocsinet-console-tty";
const std::string kWrapper = TOCSINET_SOURCE_DIR "/examples/wrappers/tocsinet-door";
const std::string kWaiting = "Waiting for a caller...";
const std::string kQuestion = "Path And Filename";

class ConsoleTtyTest : public FolderTest {
 protected:
  // The door for node 3 as a BBS starts it through tocsinet-door, its caller on a
  // pseudo-terminal; held in the configuration dialogue, asked at the console.
  bool StartDoor(ProgramRun& door, Pty& line, int& caller) {
    if (!line.Open()) return false;
    ProgramLaunch launch;
    launch.program = kWrapper;
    launch.args = {"DOOR.SYS", "3"};
    launch.folder = folder;
    launch.environment = {"TOCSINET_BIN=" + DoorLaunch(folder).program, "TOCSINET_DIR=" + folder,
                          "TOCSINET_LINE=stdio", "TOCSINET_SOUND=none", "TOCSINET_LOG=" + folder + "/door.log",
                          "TOCSINET_ROOM=none"};
    launch.input = launch.output = line.slave;
    if (!door.Start(launch)) return false;
    line.CloseSlave();
    caller = door.Watch(line.master);
    return door.PumpUntil([&] { return door.Received(caller).find("--> ") != std::string::npos; }, 60);
  }
};

TEST_F(ConsoleTtyTest, ADoorKilledOutrightLeavesTheWindowItsOwnModes) {
  WriteFile("DOOR.SYS", NodeDoorSys(3, "KIM KILLED", "10"));
  ProgramOnTerminal window;
  ProgramLaunch launch;
  launch.program = kConsoleTty;
  launch.args = {"3"};
  launch.folder = folder;
  launch.environment = {"TOCSINET_DIR=" + folder, "TERM=xterm-256color"};
  ASSERT_TRUE(window.Start(launch));
  ASSERT_TRUE(window.Shows(kWaiting));
  ASSERT_TRUE(WaitFor([&] { return FileExists("CONSOLE-3.TTY"); }, 60));
  const std::string own = TerminalModes(window.terminal.path);
  ASSERT_FALSE(own.empty());

  // Killed, and the next door at once: it finds the window as the sysop had it, and gives
  // it back so when it ends.
  {
    ProgramRun killed;
    Pty line;
    int caller = -1;
    ASSERT_TRUE(StartDoor(killed, line, caller)) << ReadFile("door.log");
    ASSERT_TRUE(window.Shows(kQuestion)) << "the door does not drive the window";
    ASSERT_NE(TerminalModes(window.terminal.path), own) << "the door left the window's modes as they were";
    kill(killed.Pid(), SIGKILL);
    ASSERT_TRUE(killed.WaitForEnd(20));
  }
  {
    ProgramRun next;
    Pty line;
    int caller = -1;
    ASSERT_TRUE(StartDoor(next, line, caller)) << ReadFile("door.log");
    ASSERT_TRUE(next.WaitUntilAsleep());
    next.Unwatch(caller);
    line.CloseMaster();
    ASSERT_TRUE(next.WaitForEnd(20));
    EXPECT_EQ(TerminalModes(window.terminal.path), own) << "the next door gave back the modes a killed one left";
  }

  // Killed with no door after it: the window has its modes and its note again by itself.
  {
    ProgramRun killed;
    Pty line;
    int caller = -1;
    ASSERT_TRUE(StartDoor(killed, line, caller)) << ReadFile("door.log");
    ASSERT_TRUE(window.run.PumpUntil([&] { return TerminalModes(window.terminal.path) != own; }, 60));
    kill(killed.Pid(), SIGKILL);
    ASSERT_TRUE(killed.WaitForEnd(20));
  }
  EXPECT_TRUE(window.run.PumpUntil([&] { return TerminalModes(window.terminal.path) == own; }, 60))
      << "the window stays raw";
  EXPECT_TRUE(window.run.PumpUntil([&] { return window.ShowsNow(kWaiting) && !window.ShowsNow(kQuestion); }, 60));

  // Ctrl-C works in it again, and ends it.
  window.Type("\x03");
  EXPECT_TRUE(window.run.WaitForEnd(20));
  EXPECT_TRUE(window.run.ExitedCleanly());
  EXPECT_FALSE(FileExists("CONSOLE-3.TTY"));
}

}  // namespace
