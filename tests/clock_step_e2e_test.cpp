// The wall clock set back and on while a caller waits, on the real binary: the session's
// time is the time that passed, so neither step ends the wait (a second back once looked
// like a whole day of idling, an hour on like an hour of it) and the door still answers.
//
// The door runs with a shim preloaded that adds a shift, read from a file the test
// rewrites, to every reading of the wall clock; the machine's own clock is left alone.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/dropfile_fixtures.h"
#include "tests/support/socket_door.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kPrompt = "--> ";

class ClockStepTest : public FolderTest {};

TEST_F(ClockStepTest, StepsOfTheWallClockDuringAKeyWaitChangeNothing) {
  WriteFile("DOOR.SYS", DoorSysText());
  const std::string shiftFile = WriteFile("shift", "0");
  SocketDoor door;
  ASSERT_TRUE(door.Start(folder, {"LD_PRELOAD=" TOCSINET_WALL_CLOCK_SHIFT_LIBRARY,
                                  "TOCSINET_TEST_WALL_CLOCK_SHIFT=" + shiftFile,
                                  // The sanitizers' run time need not come first for this shim.
                                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"}));
  // The configuration dialogue waits for the sysop's answer at its prompt.
  ASSERT_TRUE(door.WaitForCaller(kPrompt)) << door.CallerReceived();
  // Its answer field follows the prompt.
  door.run.PumpUntil([] { return false; }, 0.5);
  const std::size_t promptEnd = door.CallerReceived().size();

  for (const char* shift : {"-1", "-30", "3600", "90000", "0"}) {
    WriteFile("shift", shift);
    door.run.PumpUntil([&] { return door.run.Ended(); }, 1.5);
    ASSERT_FALSE(door.run.Ended()) << "the door ended after the wall clock moved by " << shift
                                   << " s; the caller saw:\n"
                                   << door.CallerReceived().substr(promptEnd);
    EXPECT_EQ(door.CallerReceived().substr(promptEnd), "") << "after a step of " << shift << " s";
  }

  // Still waiting, and still answering: Alt-X ends it the ordinary way.
  ASSERT_EQ(write(door.console.master, "\x1bx", 2), 2);
  ASSERT_TRUE(door.run.WaitForEnd(30));
  EXPECT_TRUE(door.run.ExitedCleanly()) << door.run.Status();
}

}  // namespace
