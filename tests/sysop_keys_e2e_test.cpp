// The sysop's hot keys on the real binary: a remote session whose caller is on one
// pseudo-terminal (standard input and output) and whose sysop types at a second one (the
// console), held in the configuration dialogue (no TOCSINET.CFG) while the keys act.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kPrompt = "--> ";

// Something the test does once a text has been seen (on the caller's line, or on the
// console when whenConsoleSaw is given), a pause has passed and the door waits again.
struct Step {
  std::string whenCallerSaw;
  std::string whenConsoleSaw;
  double afterSeconds = 0;
  std::string consoleKeys;
  std::string callerKeys;
  bool hangUp = false;  // the caller's side closes the line
};

struct DoorRun {
  std::string caller;   // every byte the caller received
  std::string console;  // every byte the console's terminal received
  std::size_t stepsDone = 0;
  bool exited = false;
  int status = -1;
};

class SysopKeysEndToEndTest : public FolderTest {
 protected:
  SysopKeysEndToEndTest() { WriteFile("DOOR.SYS", DoorSysText()); }
  DoorRun RunDoor(const std::vector<Step>& steps);
};

DoorRun SysopKeysEndToEndTest::RunDoor(const std::vector<Step>& steps) {
  DoorRun run;
  Pty line, console;
  if (!line.Open() || !console.Open()) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "COMSPEC=/bin/sh", "PS1=SHELL-READY> ", "TOCSINET_LOG=" + folder + "/door.log",
                        "TOCSINET_ROOM=none"};
  ProgramRun door;
  if (!StartOnCallerLine(door, launch, line)) return run;
  const int caller = door.Watch(line.master);
  const int sysop = door.Watch(console.master);

  double seenAt = -1;
  while (door.Seconds() < 120) {
    door.Pump(20);
    if (run.stepsDone < steps.size()) {
      const Step& step = steps[run.stepsDone];
      bool seen = step.whenConsoleSaw.empty()
                      ? door.Received(caller).find(step.whenCallerSaw) != std::string::npos
                      : door.Received(sysop).find(step.whenConsoleSaw) != std::string::npos;
      if (seenAt < 0 && seen) seenAt = door.Seconds();
      // And once the door waits for keys again: keys typed before a purge it still has to
      // make (the chat's, at its start) would be thrown away.
      if (seenAt >= 0 && door.Seconds() - seenAt >= step.afterSeconds && door.Asleep()) {
        if (!step.consoleKeys.empty()) {
          EXPECT_GT(write(console.master, step.consoleKeys.data(), step.consoleKeys.size()), 0);
        }
        if (!step.callerKeys.empty()) {
          EXPECT_GT(write(line.master, step.callerKeys.data(), step.callerKeys.size()), 0);
        }
        if (step.hangUp) {
          door.Unwatch(caller);
          line.CloseMaster();
        }
        ++run.stepsDone;
        seenAt = -1;
      }
    }
    if (door.Ended()) {
      run.exited = true;
      break;
    }
  }
  run.caller = door.Received(caller);
  run.console = door.Received(sysop);
  if (!run.exited) {
    door.Kill();
    ADD_FAILURE() << "the door did not end; the caller saw:\n" << run.caller;
  }
  run.status = door.Status();
  line.Close();
  console.Close();
  if (run.exited) {
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
  }
  return run;
}

bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

TEST_F(SysopKeysEndToEndTest, AltXEndsTheCallFromTheWait) {
  DoorRun run = RunDoor({{kPrompt, "", 0.3, "\x1Bx", "", false}});
  EXPECT_EQ(run.stepsDone, 1u);
  EXPECT_TRUE(run.exited);
}

TEST_F(SysopKeysEndToEndTest, ChatBothWaysThenBackToTheDialogue) {
  DoorRun run = RunDoor({
      {kPrompt, "", 0.3, "\x1B" "c", "", false},
      {"I'm the SysOp, I've come to have a chat...", "", 0.3, "", "hi sysop", false},
      {"hi sysop", "", 0.3, "hello", "", false},
      // An ESC from the caller does nothing: the chat still echoes what comes after it (the
      // dialogue would throw the caller's bytes away). The sysop's ESC ends the chat.
      {"hello", "", 0.3, "", "\x1B" "still here", false},
      {"still here", "", 0.3, "\x1B", "", false},
      {"Sysop Chat Mode Ended.", "", 0.3, "\x1Bx", "", false},
  });
  EXPECT_EQ(run.stepsDone, 6u);
  EXPECT_TRUE(InOrder(run.caller, {kPrompt, "Sysop Chat Mode Entered...", "hi sysop", "hello",
                                   "still here", "Sysop Chat Mode Ended."}))
      << run.caller;
  EXPECT_EQ(run.caller.find("ESC to End Chat Mode"), std::string::npos) << "for the sysop only";
}

TEST_F(SysopKeysEndToEndTest, AltJShellsOnTheConsoleAndComesBack) {
  DoorRun run = RunDoor({
      {kPrompt, "", 0.3, "\x1Bj", "", false},
      {"", "SHELL-READY> ", 0.2, "echo SHELL-$((6*7))\nexit\n", "", false},
      {"Thanks for Waiting!", "", 0.3, "\x1Bx", "", false},
  });
  EXPECT_EQ(run.stepsDone, 3u);
  EXPECT_TRUE(InOrder(run.caller, {"The Sysop has shelled to DOS...",
                                   "The Sysop has Returned from DOS, Thanks for Waiting!"}))
      << run.caller;
  EXPECT_NE(run.console.find("SHELL-42"), std::string::npos);
  EXPECT_EQ(run.caller.find("SHELL-42"), std::string::npos) << "the shell is the sysop's alone";
}

// The shell is the sysop's: a caller who hangs up meanwhile ends nothing of it. The call's
// end follows once the sysop leaves the shell.
TEST_F(SysopKeysEndToEndTest, TheShellRunsOnAfterTheCallerHasGone) {
  DoorRun run = RunDoor({
      {kPrompt, "", 0.3, "\x1Bj", "", false},
      {"", "SHELL-READY> ", 0.2, "", "", true},
      // Past the second a program the door ends for a hang-up is given before it is killed.
      {"", "SHELL-READY> ", 1.5, "echo STILL-$((6*7))\n", "", false},
      {"", "STILL-42", 0, "exit\n", "", false},
  });
  EXPECT_EQ(run.stepsDone, 4u);
  EXPECT_TRUE(run.exited);
  const std::string log = ReadFile("door.log");
  const std::size_t end = log.find("end: carrier lost");
  EXPECT_NE(end, std::string::npos) << log;
  EXPECT_EQ(log.find("end:", end + 1), std::string::npos) << "one end only: " << log;
}

TEST_F(SysopKeysEndToEndTest, TheCallerHangingUpEndsTheCall) {
  DoorRun run = RunDoor({{kPrompt, "", 0.3, "", "", true}});
  EXPECT_EQ(run.stepsDone, 1u);
  EXPECT_TRUE(run.exited);
}

}  // namespace
