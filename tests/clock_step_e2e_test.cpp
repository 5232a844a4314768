// The wall clock set back and on while a caller waits, on the real binary: the session's
// time is the time that passed, so neither step ends the wait (a second back once looked
// like a whole day of idling, an hour on like an hour of it) and the door still answers.
//
// The door runs with a shim preloaded that adds a shift, read from a file the test
// rewrites, to every reading of the wall clock; the machine's own clock is left alone.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kPrompt = "--> ";

class ClockStepTest : public FolderTest {};

TEST_F(ClockStepTest, StepsOfTheWallClockDuringAKeyWaitChangeNothing) {
  WriteFile("DOOR.SYS", DoorSysText());
  const std::string shiftFile = WriteFile("shift", "0");
  Pty console;
  int fds[2] = {-1, -1};
  ASSERT_TRUE(console.Open());
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=socket:5", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_LOG=none", "LD_PRELOAD=" TOCSINET_WALL_CLOCK_SHIFT_LIBRARY,
                        "TOCSINET_TEST_WALL_CLOCK_SHIFT=" + shiftFile,
                        // The sanitizers' run time need not come first for this shim.
                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  launch.descriptors = {{fds[1], 5}};
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  close(fds[1]);
  const int caller = door.Watch(fds[0]);
  door.Watch(console.master);

  // The configuration dialogue waits for the sysop's answer at its prompt.
  ASSERT_TRUE(door.PumpUntil([&] { return door.Received(caller).find(kPrompt) != std::string::npos; }, 30))
      << door.Received(caller);
  // Its answer field follows the prompt.
  door.PumpUntil([] { return false; }, 0.5);
  const std::size_t promptEnd = door.Received(caller).size();

  for (const char* shift : {"-1", "-30", "3600", "90000", "0"}) {
    WriteFile("shift", shift);
    door.PumpUntil([&] { return door.Ended(); }, 1.5);
    ASSERT_FALSE(door.Ended()) << "the door ended after the wall clock moved by " << shift << " s; the caller saw:\n"
                               << door.Received(caller).substr(promptEnd);
    EXPECT_EQ(door.Received(caller).substr(promptEnd), "") << "after a step of " << shift << " s";
  }

  // Still waiting, and still answering: Alt-X ends it the ordinary way.
  ASSERT_EQ(write(console.master, "\x1bx", 2), 2);
  ASSERT_TRUE(door.WaitForEnd(30));
  EXPECT_TRUE(door.ExitedCleanly()) << door.Status();
  close(fds[0]);
}

}  // namespace
