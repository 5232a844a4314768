// A door whose own functions are named as the kit's TimeCheck, HangUp and CapitalizeName
// (tests/doors/own_names_door.cpp) does not change what the kit does: the kit still cases
// the caller's name, checks the time and hangs up with its own, and the door's calls reach
// the door's. For the door with global functions of those names linked against the shared
// kit and against the static one (which it must link without two definitions of a name),
// and for a door that defines them in the kit's own namespace, against the shared kit,
// whose calls to its own functions stay inside it. Each door is run as a BBS runs it: a
// session the caller ends with a key, and one the time limit ends at once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

struct OwnNamesCase {
  const char* name;
  const char* program;
};

void PrintTo(const OwnNamesCase& c, std::ostream* out) { *out << c.name; }

const OwnNamesCase kDoors[] = {
    {"global names on the shared kit", OWN_NAMES_DOOR_SHARED},
    {"global names on the static kit", OWN_NAMES_DOOR_STATIC},
    {"the kit's own names on the shared kit", KIT_NAMES_DOOR_SHARED},
};

// What the door's own three note of their calls when only the door makes them, once each
// before its session.
constexpr const char* kDoorsOwnCalls = "TimeCheck\nHangUp\nCapitalizeName\n";

class OwnNamesTest : public FolderTest, public ::testing::WithParamInterface<OwnNamesCase> {
 protected:
  struct Outcome {
    bool ended = false;
    int status = -1;
    std::string caller;
  };

  // Runs the door with the caller on a pseudo-terminal and no console; with minutes left it
  // waits for the caller's "q".
  Outcome Run(const char* minutes) {
    Outcome outcome;
    WriteFile("DOOR.SYS", DoorSysWithMinutesLeft(minutes));
    Pty line;
    if (!line.Open()) {
      ADD_FAILURE() << "no pseudo-terminal";
      return outcome;
    }
    ProgramLaunch launch;
    launch.program = GetParam().program;
    launch.args = {"DOOR.SYS"};
    launch.folder = folder;
    launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none",
                          "TOCSINET_LOG=none", "TOCSINET_ROOM=none"};
    ProgramRun door;
    if (!StartOnCallerLine(door, launch, line, folder + "/stderr.log")) return outcome;
    const int caller = door.Watch(line.master);
    if (std::string(minutes) != "0") {
      const bool waiting = door.PumpUntil(
          [&] { return door.Received(caller).find("Ready.") != std::string::npos && door.Asleep(); }, 60);
      EXPECT_TRUE(waiting) << "the door never waited; the caller saw:\n" << door.Received(caller);
      EXPECT_EQ(write(line.master, "q", 1), 1);
    }
    outcome.ended = door.WaitForEnd(90);
    if (!outcome.ended) door.Kill();
    outcome.status = door.Status();
    outcome.caller = door.Received(caller);
    return outcome;
  }
};

TEST_P(OwnNamesTest, TheKitCasesTheCallersNameWithItsOwnAndTheDoorsCallsReachTheDoors) {
  Outcome outcome = Run("60");
  ASSERT_TRUE(outcome.ended) << "the caller saw:\n" << outcome.caller;
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_NE(outcome.caller.find("Caller: Test Caller\r\n"), std::string::npos) << outcome.caller;
  EXPECT_NE(outcome.caller.find("Own: MINE(ann smith)\r\n"), std::string::npos) << outcome.caller;
  // Every send ran a time check, and the end hung up: the kit's, never the door's.
  EXPECT_EQ(ReadFile("MINE.TXT"), kDoorsOwnCalls) << "the kit called the door's functions";
}

TEST_P(OwnNamesTest, TheKitsTimeCheckEndsTheCallWhenNoTimeIsLeft) {
  Outcome outcome = Run("0");
  ASSERT_TRUE(outcome.ended) << "the time limit never ended the call; the caller saw:\n" << outcome.caller;
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_EQ(outcome.caller.find("Ready."), std::string::npos) << "the session went on with no time left";
  EXPECT_EQ(ReadFile("MINE.TXT"), kDoorsOwnCalls) << "the kit called the door's functions";
}

INSTANTIATE_TEST_SUITE_P(Doors, OwnNamesTest, ::testing::ValuesIn(kDoors), CaseName);

}  // namespace
