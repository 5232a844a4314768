// The real binary ended every way a BBS ends a door, with the caller's line a cooked
// pseudo-terminal (as many BBSes give a door) and the sysop's console a pseudo-terminal of
// its own: after each end both terminals have their own modes back, the console has left
// the door's screen leaving its last picture readable, and the door ended promptly with
// status 0. Covered here: the BBS's
// SIGTERM while the door waits, while the caller's line takes no more bytes, and while a
// child program that ignores the BBS's signals has the console; a local session's own
// terminal hanging up, or the BBS ending it during the sysop's shell; and a fatal signal
// the door does not handle.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kPrompt = "--> ";
const std::string kLeaveScreen = "\x1b[?1049l";

std::string NameOf(const std::string& setting) { return setting.substr(0, setting.find('=')); }

// Whether the terminal's modes are the ones it had before the door ran.
bool ModesAre(const Pty& terminal, const termios& before) {
  termios now{};
  if (tcgetattr(terminal.slave, &now) != 0) return false;
  return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_lflag == before.c_lflag &&
         now.c_cflag == before.c_cflag;
}

class WaysOutTest : public FolderTest {
 protected:
  void SetUp() override {
    // A caller on COM1 with ANSI graphics, so the door's exit sends the caller a colour reset.
    WriteFile("DOOR.SYS", DoorSysText());
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    ASSERT_TRUE(line.Open());
    ASSERT_TRUE(console.Open());
    ASSERT_EQ(tcgetattr(line.slave, &lineModes), 0);
    ASSERT_EQ(tcgetattr(console.slave, &consoleModes), 0);
  }

  // Starts the door in a session of its own, the line's terminal as its standard input and
  // output, and its standard error in a file. A local session (TOCSINET_LINE=local) runs on
  // the console's terminal instead, as the door's controlling terminal, the way a sysop
  // starts it from a shell. The door sees only the settings named here, so the shell it
  // starts is the one the test knows.
  void Start(const std::vector<std::string>& extraEnvironment = {}, bool local = false) {
    ProgramLaunch launch = DoorLaunch(folder);
    // An extra setting takes the place of the standard one of its name.
    launch.environment = extraEnvironment;
    std::vector<std::string> standard = {"PATH=/usr/bin:/bin", "TERM=xterm",
                                         "TOCSINET_CONSOLE=" + (local ? "auto" : console.path),
                                         "TOCSINET_SOUND=none", "RA=" + folder + "/bbs", "COMSPEC=/bin/sh",
                                         local ? "TOCSINET_LINE=local" : "TOCSINET_LINE=stdio"};
    for (const std::string& setting : standard) {
      bool replaced = false;
      for (const std::string& extra : extraEnvironment) replaced = replaced || NameOf(extra) == NameOf(setting);
      if (!replaced) launch.environment.push_back(setting);
    }
    launch.onlyTheGivenEnvironment = true;
    launch.input = launch.output = local ? console.slave : line.slave;
    launch.controllingTerminal = local;
    launch.errorFile = folder + "/stderr.log";
    ASSERT_TRUE(door.Start(launch));
    consoleStream = door.Watch(console.master);
    callerStream = door.Watch(line.master);
  }

  const std::string& ConsoleBytes() const { return door.Received(consoleStream); }
  const std::string& CallerBytes() const { return door.Received(callerStream); }

  // Runs until the door waits at the console for the sysop's answer (its prompt reached the
  // caller, or in a local session the console).
  bool WaitForPrompt() {
    return door.PumpUntil(
        [this] {
          return CallerBytes().find(kPrompt) != std::string::npos || ConsoleBytes().find("-->") != std::string::npos;
        },
        20);
  }

  // Waits up to seconds for the door to end, reading what it sends; answers the wait status,
  // or -1.
  int WaitForEnd(double seconds) {
    if (!door.WaitForEnd(seconds)) return -1;
    door.Pump(0);  // what it sent just before its end
    return door.Status();
  }

  // Fills what the line's terminal holds for the caller, so the door's next send waits; the
  // caller reads nothing more from then on (a caller who reads nothing stalls the line).
  void StallTheLine() {
    door.Unwatch(callerStream);
    int flags = fcntl(line.slave, F_GETFL);
    fcntl(line.slave, F_SETFL, flags | O_NONBLOCK);
    // The kernel moves what was written on towards the reader a little later, making room
    // again: the line is full when a pause makes no more room.
    std::string filler(4096, 'x');
    for (bool wrote = true; wrote;) {
      wrote = false;
      for (size_t size = filler.size(); size > 0; size /= 2) {
        while (write(line.slave, filler.data(), size) > 0) wrote = true;
      }
      usleep(50000);
    }
    fcntl(line.slave, F_SETFL, flags);
  }

  // pictureHas (when given): the door's last picture, still readable on the console's normal
  // screen, holds that text (a local session clears its screen as it ends).
  void ExpectTerminalsBack(const std::string& pictureHas = "") {
    EXPECT_TRUE(ModesAre(line, lineModes)) << "the caller's line keeps raw mode";
    EXPECT_TRUE(ModesAre(console, consoleModes)) << "the console keeps the door's modes";
    size_t leave = ConsoleBytes().rfind(kLeaveScreen);
    EXPECT_NE(leave, std::string::npos) << "the console never left the door's screen";
    if (pictureHas.empty()) return;
    TerminalScreen screen(25, 80, true);
    screen.Feed(ConsoleBytes());
    EXPECT_FALSE(screen.AltScreen());
    std::string shown;
    for (const std::string& row : screen.Rows()) shown += row + "\n";
    EXPECT_NE(shown.find(pictureHas), std::string::npos) << "the last picture is gone:\n" << shown;
  }

  Pty line, console;
  termios lineModes{}, consoleModes{};
  ProgramRun door;  // after the terminals: a door still running is killed before they close
  int consoleStream = -1, callerStream = -1;
};

TEST_F(WaysOutTest, TerminationWhileWaiting) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  kill(door.Pid(), SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack("-->");
}

// The BBS stops reading the door's output once its caller is gone, and then ends the door:
// the door's last sends must not hold the end up until the BBS runs out of patience.
TEST_F(WaysOutTest, TerminationWhileTheLineTakesNothing) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  StallTheLine();
  kill(door.Pid(), SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end while its line was full";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack("-->");
}

// The sysop's shell (Alt-J) is a program that ignores the BBS's hang-up and termination
// signals; the door still ends soon, and takes the program with it.
TEST_F(WaysOutTest, TerminationWhileAChildIgnoresIt) {
  WriteFile("stubborn.sh", "trap '' HUP TERM\necho started > \"" + folder + "/started\"\nsleep 30\n");
  std::string shell = folder + "/stubborn-shell";
  WriteFile("stubborn-shell", "#!/bin/sh\nexec /bin/sh \"" + folder + "/stubborn.sh\"\n");
  chmod(shell.c_str(), 0755);
  Start({"SHELL=" + shell, "COMSPEC=" + shell});
  ASSERT_TRUE(WaitForPrompt());
  ASSERT_EQ(write(console.master, "\x1bj", 2), 2);  // Alt-J
  door.PumpUntil([this] { return FileExists("started"); }, 20);
  ASSERT_TRUE(FileExists("started")) << "the shell did not start";
  kill(door.Pid(), SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door waited for a child that ignores the BBS";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack("Type EXIT to return to door");
}

// A local session on the sysop's own terminal: the terminal going away (SIGHUP) ends the
// door, and while the sysop's shell has the terminal the BBS's SIGTERM ends both.
TEST_F(WaysOutTest, LocalSessionHangUp) {
  WriteFile("DOOR.SYS", DoorSysText("GR", "COM0:"));
  Start({}, true);
  ASSERT_TRUE(WaitForPrompt());
  kill(door.Pid(), SIGHUP);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

TEST_F(WaysOutTest, LocalSessionTerminationDuringTheShell) {
  WriteFile("DOOR.SYS", DoorSysText("GR", "COM0:"));
  Start({"PS1=SHELL-READY> "}, true);
  ASSERT_TRUE(WaitForPrompt());
  ASSERT_EQ(write(console.master, "\x1bj", 2), 2);  // Alt-J
  door.PumpUntil([this] { return ConsoleBytes().find("SHELL-READY> ") != std::string::npos; }, 20);
  ASSERT_NE(ConsoleBytes().find("SHELL-READY> "), std::string::npos) << "the shell did not start";
  kill(door.Pid(), SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

// A fault the door does not handle (a failed check ends it with SIGABRT) still gives the
// sysop a usable console with the door's last picture and the BBS its line as it was.
TEST_F(WaysOutTest, FatalSignalStillRestoresTheTerminals) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  // A fault leaves what the terminal shows: the prompt's frame has come through first.
  ASSERT_TRUE(door.PumpUntil([this] { return ConsoleBytes().find("-->") != std::string::npos; }, 20));
  kill(door.Pid(), SIGABRT);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "the fault is still the door's end: " << status;
  ExpectTerminalsBack("-->");
}

}  // namespace
