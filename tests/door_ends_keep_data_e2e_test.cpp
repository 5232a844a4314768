// A door built on the kit writes a global ofstream and a C stream and never flushes either
// by hand; whichever way the kit ends it, both files are whole: every line written before
// the session, then the lines its exit hooks wrote (last registered first, told why), and
// the door ends with the status it chose. One table over the ends: the door's own exit, the
// caller hanging up, the time limit, the caller's inactivity, the sysop's Alt-H and Alt-X,
// the BBS's SIGTERM; for the door linked against the static kit and against the shared one,
// whose own static objects end in another order. A hook that never returns is cut off: the
// BBS gets its node back.
#include <signal.h>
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
#include "tests/support/terminal_screen.h"

namespace {

enum class EndBy { CallerKey, CallerHangsUp, NothingMore, ConsoleKey, Sigterm };

struct EndCase {
  const char* name;
  EndBy by;
  const char* keys;      // what the caller or the sysop types, once the door waits
  const char* minutes;   // DOOR.SYS line 19, the caller's minutes left
  bool idleSoon;         // the door's inactivity time-out made a second
  const char* reason;    // what the door's hook was told
  int status;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

const EndCase kEnds[] = {
    {"DoorExit", EndBy::CallerKey, "q", "60", false, "back to the BBS", 0},
    {"DoorExitWithStatus", EndBy::CallerKey, "s", "60", false, "back to the BBS", 5},
    {"carrier lost", EndBy::CallerHangsUp, "", "60", false, "carrier lost", 0},
    {"time limit", EndBy::NothingMore, "", "0", false, "time limit", 0},
    {"inactivity", EndBy::NothingMore, "", "60", true, "inactivity", 0},
    {"Alt-H", EndBy::ConsoleKey, "\x1bh", "60", false, "Alt-H", 0},
    {"Alt-X", EndBy::ConsoleKey, "\x1bx", "60", false, "Alt-X", 0},
    {"SIGTERM", EndBy::Sigterm, "", "60", false, "terminated", 0},
};

std::string WholeFile(const std::string& reason) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  if (!reason.empty()) text += "end: " + reason + "\nhooks done\n";
  return text;
}

class DoorEndsTest : public FolderTest {
 protected:
  struct Outcome {
    bool ended = false;
    int status = -1;
    std::string caller;
  };

  // Runs the door on a caller's pseudo-terminal (standard input and output) with the
  // sysop's console on another, and ends it as c says.
  Outcome Run(const EndCase& c, bool hangingHook = false, const char* program = TOCSINET_ENDS_DOOR) {
    Outcome outcome;
    WriteFile("DOOR.SYS", DoorSysWithMinutesLeft(c.minutes));
    Pty line, console;
    if (!line.Open() || !console.Open(false, kSysopWindowRows)) {
      ADD_FAILURE() << "no pseudo-terminal";
      return outcome;
    }
    ProgramLaunch launch;
    launch.program = program;
    launch.args = {"DOOR.SYS"};
    launch.folder = folder;
    launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                          "TOCSINET_LOG=" + folder + "/door.log", "TOCSINET_ROOM=none"};
    if (c.idleSoon) launch.environment.push_back("ENDS_DOOR_IDLE_SECONDS=1");
    if (hangingHook) launch.environment.push_back("ENDS_DOOR_HANG=1");
    ProgramRun door;
    if (!StartOnCallerLine(door, launch, line, folder + "/stderr.log")) return outcome;
    TerminalScreen screen(kSysopWindowRows, 80, true);
    const int caller = door.Watch(line.master);
    door.Watch(console.master, &screen);
    if (c.by != EndBy::NothingMore) {
      // Ended once it waits for the caller's key, after its greeting.
      const bool waiting = door.PumpUntil(
          [&] { return door.Received(caller).find("Ready.") != std::string::npos && door.Asleep(); }, 60);
      EXPECT_TRUE(waiting) << "the door never waited; the caller saw:\n" << door.Received(caller);
      const std::string keys = c.keys;
      switch (c.by) {
        case EndBy::CallerKey:
          EXPECT_EQ(write(line.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
          break;
        case EndBy::ConsoleKey:
          EXPECT_EQ(write(console.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
          break;
        case EndBy::CallerHangsUp:
          door.Unwatch(caller);
          line.CloseMaster();
          break;
        case EndBy::Sigterm:
          kill(door.Pid(), SIGTERM);
          break;
        case EndBy::NothingMore:
          break;
      }
    }
    outcome.ended = door.WaitForEnd(90);
    if (!outcome.ended) door.Kill();
    outcome.status = door.Status();
    outcome.caller = door.Received(caller);
    return outcome;
  }
};

class EveryEndTest : public DoorEndsTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  void ExpectWholeFiles(const char* program) {
    const EndCase& c = GetParam();
    Outcome outcome = Run(c, false, program);
    ASSERT_TRUE(outcome.ended) << "the caller saw:\n" << outcome.caller;
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == c.status) << outcome.status;
    EXPECT_EQ(ReadFile("JOURNAL.TXT"), WholeFile(c.reason)) << "the ofstream";
    EXPECT_EQ(ReadFile("NOTES.TXT"), WholeFile(c.reason)) << "the C stream";
    // Its static destructors ran, after the end, and found the kit whole.
    const std::string log = ReadFile("door.log");
    EXPECT_NE(log.find("endsdoor: the door's destructors ran"), std::string::npos) << log;
    EXPECT_EQ(outcome.caller.find("Gone."), std::string::npos) << "sent after the line was closed";
  }
};

TEST_P(EveryEndTest, KeepsBothFilesWholeAndEndsWithTheDoorsStatus) { ExpectWholeFiles(TOCSINET_ENDS_DOOR); }

TEST_P(EveryEndTest, KeepsBothFilesWholeOnTheSharedKit) { ExpectWholeFiles(TOCSINET_ENDS_DOOR_SHARED); }

INSTANTIATE_TEST_SUITE_P(Ends, EveryEndTest, ::testing::ValuesIn(kEnds), CaseName);

TEST_F(DoorEndsTest, AHookThatNeverReturnsIsCutOff) {
  Outcome outcome = Run(kEnds[0], true);
  ASSERT_TRUE(outcome.ended) << "the hung hook kept the node";
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  // The hooks after it never ran.
  EXPECT_EQ(ReadFile("JOURNAL.TXT").find("end:"), std::string::npos);
}

}  // namespace
