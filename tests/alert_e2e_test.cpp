// The real binary as a BBS runs it: a drop file on the command line, the caller's line on
// a pseudo-terminal (standard input and output), the sysop's console on a second one, the
// tones in a sound log, RA naming a BBS folder. Each outcome of the alert run, and the
// configuration dialogue answered at the console while the caller's keys are ignored.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alert_texts.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

// What one run of the door showed and did.
struct DoorRun {
  std::string caller;          // every byte the caller's line received
  std::string callerText;      // the same as the terminal shows it
  std::vector<std::string> screenAtEnd;  // the console's rows just before the door ended
  std::vector<std::pair<int, int>> tones;
  std::string sysopLog;        // the door's standard error
  bool exited = false;
  int status = -1;
  double seconds = 0;          // from the start to the end
  double afterProcessing = 0;  // from the caller's "Processing, Please Wait..." to the end
};

// Something the test does when the caller has seen a text: type at the console or on the
// caller's side, or check that the door is still running.
struct Step {
  std::string whenCallerSaw;
  double afterSeconds = 0;
  std::string consoleKeys;
  std::string callerKeys;
  bool expectRunning = false;
};

class AlertEndToEndTest : public FolderTest {
 protected:
  AlertEndToEndTest() {
    WriteFile("DOOR.SYS", DoorSysText());
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
  }

  DoorRun RunDoor(const std::vector<Step>& steps = {}, const std::string& consoleSetting = "",
                  const std::string& interpreter = "/bin/sh");
};

DoorRun AlertEndToEndTest::RunDoor(const std::vector<Step>& steps, const std::string& consoleSetting,
                                   const std::string& interpreter) {
  DoorRun run;
  Pty line, console;
  if (!line.Open(true) || !console.Open(true, kSysopWindowRows)) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  std::string soundLog = folder + "/sound.log";
  std::filesystem::remove(soundLog);

  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=stdio",
                        "TOCSINET_CONSOLE=" + (consoleSetting.empty() ? console.path : consoleSetting),
                        "TOCSINET_SOUND=log:" + soundLog, "RA=" + folder + "/bbs", "COMSPEC=" + interpreter};
  ProgramRun door;
  if (!StartOnCallerLine(door, launch, line, folder + "/stderr.log")) return run;
  TerminalScreen screen(kSysopWindowRows, 80, true);
  const int caller = door.Watch(line.master);
  door.Watch(console.master, &screen);

  std::size_t next = 0;
  double stepSeenAt = -1;  // when the caller saw the next step's text
  double processingAt = -1;
  while (door.Seconds() < 60) {
    door.Pump(20);
    const std::string callerText = CallerText(door.Received(caller));
    if (processingAt < 0 && callerText.find(kProcessing) != std::string::npos) {
      processingAt = door.Seconds();
    }
    if (next < steps.size()) {
      const Step& step = steps[next];
      if (stepSeenAt < 0 && callerText.find(step.whenCallerSaw) != std::string::npos) {
        stepSeenAt = door.Seconds();
      }
      // And once the door waits again, so that no key goes to a purge it still has to make.
      if (stepSeenAt >= 0 && door.Seconds() - stepSeenAt >= step.afterSeconds && door.Asleep()) {
        if (step.expectRunning) {
          EXPECT_FALSE(door.Ended()) << "ended before: " << step.whenCallerSaw;
        }
        if (!step.callerKeys.empty()) {
          EXPECT_GT(write(line.master, step.callerKeys.data(), step.callerKeys.size()), 0);
        }
        if (!step.consoleKeys.empty()) {
          EXPECT_GT(write(console.master, step.consoleKeys.data(), step.consoleKeys.size()), 0);
        }
        ++next;
        stepSeenAt = -1;
      }
    }
    run.screenAtEnd = screen.Rows();
    if (door.Ended()) {
      run.exited = true;
      break;
    }
  }
  run.seconds = door.Seconds();
  run.afterProcessing = processingAt < 0 ? 0 : run.seconds - processingAt;
  if (!run.exited) {
    door.Kill();
    ADD_FAILURE() << "the door did not end";
  }
  door.Pump(0);  // the caller's last bytes
  run.caller = door.Received(caller);
  run.status = door.Status();
  line.Close();
  console.Close();
  run.callerText = CallerText(run.caller);
  std::ifstream tones(soundLog);
  int hertz = 0, ticks = 0;
  while (tones >> hertz >> ticks) run.tones.emplace_back(hertz, ticks);
  run.sysopLog = ReadFile("stderr.log");
  if (run.exited) {
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
  }
  return run;
}

std::string AfterProcessing(const DoorRun& run) { return TextAfterProcessing(run.callerText); }

bool ScreenHas(const DoorRun& run, const std::string& row) {
  for (const std::string& r : run.screenAtEnd) {
    if (r == row) return true;
  }
  return false;
}

std::string ScreenText(const DoorRun& run) {
  std::string text;
  for (const std::string& r : run.screenAtEnd) text += r + "\n";
  return text;
}

bool BlacklistTonesAtEnd(const DoorRun& run) {
  if (run.tones.size() < 45) return false;
  for (std::size_t i = 0; i < 45; ++i) {
    int expected = i % 3 == 0 ? 220 : i % 3 == 1 ? 260 : 300;
    if (run.tones[run.tones.size() - 45 + i] != std::make_pair(expected, 1)) return false;
  }
  return true;
}

TEST_F(AlertEndToEndTest, NotAlertedAndNotBlacklisted) {
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kReturning);
  EXPECT_TRUE(run.tones.empty());
  EXPECT_GE(run.afterProcessing, 1.8);
  // The console showed the same lines, and the banner its labels.
  EXPECT_TRUE(ScreenHas(run, "■ Tocsinet Version 1.10")) << ScreenText(run);
  EXPECT_TRUE(ScreenHas(run, "■ Returning To The BBS.. Please Wait!")) << ScreenText(run);
  ASSERT_GE(run.screenAtEnd[23].size(), 79u) << ScreenText(run);
  EXPECT_EQ(run.screenAtEnd[23].substr(65, 7), " (ANSI)") << ScreenText(run);
  EXPECT_EQ(run.screenAtEnd[23].substr(73, 6), " (DOS)") << ScreenText(run);
}

TEST_F(AlertEndToEndTest, NotAlertedAndBlacklistWithoutMatchEndsAtOnce) {
  WriteFile("ALERT.LST", "mary jones\r\n");
  WriteFile("LAMER.LST", "john smith \r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "");
  EXPECT_TRUE(run.tones.empty());
  EXPECT_LT(run.afterProcessing, 1.0);
}

TEST_F(AlertEndToEndTest, NotAlertedButBlacklisted) {
  WriteFile("ALERT.LST", "");
  WriteFile("LAMER.LST", "JOHN SMITH\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kAlerting + kWarning + kReturning);
  EXPECT_EQ(run.tones.size(), 45u);
  EXPECT_TRUE(BlacklistTonesAtEnd(run));
  EXPECT_FALSE(FileExists("ALERT.LST"));  // the empty list was deleted
  EXPECT_TRUE(ScreenHas(run, "** Blacklisted User On-Line! **")) << ScreenText(run);
}

TEST_F(AlertEndToEndTest, PageOffPausesTenSecondsUnlessTheSysopPressesAKey) {
  WriteFile("ALERT.LST", "all\r\n");
  WriteFile("bbs/PAGESTAT.RA", "2\r\n");
  WriteFile("LAMER.LST", "john smith\r\n");
  // Still waiting three seconds on; then a key at the console ends the pause. A key from
  // the caller does not.
  DoorRun run = RunDoor({{kAlerting + "\r\n", 1.0, "", "x", false},
                         {kAlerting + "\r\n", 3.0, "q", "", true}});
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n");
  EXPECT_TRUE(run.tones.empty());
  EXPECT_LT(run.afterProcessing, 9.0);
  EXPECT_TRUE(ScreenHas(run, "Name Of User On-Line.......: JOHN SMITH")) << ScreenText(run);
}

TEST_F(AlertEndToEndTest, ExternalNoiseMakerRunsThroughTheInterpreter) {
  WriteFile("ALERT.LST", "\"john smith\"\r\n");
  WriteFile("LAMER.LST", "john smith\r\n");
  // The child's output goes to the console's terminal, never to the caller.
  WriteFile("TOCSINET.CFG", ConfigurationFileText("echo ran > noise.txt; echo NOISE-MAKER-OUTPUT"));
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "");
  EXPECT_EQ(run.caller.find("NOISE-MAKER-OUTPUT"), std::string::npos);
  EXPECT_EQ(ReadFile("noise.txt"), "ran\n");
  EXPECT_TRUE(run.tones.empty());
}

// The caller's details reach a notifying noise maker through its environment.
TEST_F(AlertEndToEndTest, TheNoiseMakerSeesTheCallerInItsEnvironment) {
  WriteFile("ALERT.LST", "all\r\n");
  WriteFile("TOCSINET.CFG", ConfigurationFileText(
      "echo \"$TOCSINET_CALLER_NAME|$TOCSINET_CALLER_LOCATION|$TOCSINET_CALLER_LEVEL\" > caller.txt"));
  DoorRun run = RunDoor();
  EXPECT_EQ(ReadFile("caller.txt"), "JOHN SMITH|Springfield|100\n");
}

TEST_F(AlertEndToEndTest, NoiseMakerWithoutAnInterpreterEndsWithAMessage) {
  WriteFile("ALERT.LST", "all\r\n");
  WriteFile("TOCSINET.CFG", ConfigurationFileText("echo ran > noise.txt"));
  DoorRun run = RunDoor({}, "", folder + "/no-such-shell");
  EXPECT_EQ(AfterProcessing(run), "Cannot Start The Command Interpreter For: echo\r\n");
  EXPECT_FALSE(FileExists("noise.txt"));
  EXPECT_GE(run.afterProcessing, 1.8);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenNoBlacklist) {
  WriteFile("ALERT.LST", "mary jones, john smith\r\n");
  WriteFile("bbs/PAGESTAT.RA", "1 \r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n" + kReturning);
  EXPECT_EQ(run.tones.size(), 30u);
  for (auto [hertz, ticks] : run.tones) {
    EXPECT_GE(hertz, 200);
    EXPECT_LE(hertz, 399);
    EXPECT_EQ(ticks, 1);
  }
  EXPECT_GE(run.afterProcessing, 1.8 + 1.5);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenBlacklistWithoutMatch) {
  WriteFile("ALERT.LST", "ALL");
  WriteFile("LAMER.LST", "mary jones\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n");
  EXPECT_EQ(run.tones.size(), 30u);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenBlacklisted) {
  WriteFile("ALERT.LST", "john smith");
  WriteFile("LAMER.LST", "all\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n\r\n" + kWarning + kReturning);
  EXPECT_EQ(run.tones.size(), 75u);
  EXPECT_TRUE(BlacklistTonesAtEnd(run));
  for (std::size_t i = 0; i < 30 && i < run.tones.size(); ++i) {
    EXPECT_GE(run.tones[i].first, 200);
    EXPECT_LE(run.tones[i].first, 399);
  }
}

TEST_F(AlertEndToEndTest, MissingDorinfo) {
  RemoveFile("bbs/DORINFO1.DEF");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "DORINFO1.DEF Not Found! Check Configuration!\r\n");
  EXPECT_GE(run.afterProcessing, 1.8);
}

TEST_F(AlertEndToEndTest, ConfigurationAnsweredAtTheConsoleOnly) {
  RemoveFile("TOCSINET.CFG");
  DoorRun run = RunDoor({{"--> ", 0.3, "", "rm -rf /\r", false},
                         {"--> ", 0.8, "c:\\noise\\beep.exe\r", "", true}});
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationFileText("c:\\noise\\beep.exe"));
  std::string after = AfterProcessing(run);
  EXPECT_EQ(after.find("Tocsinet Version 1.10 Configuration Program\r\n\r\n"
                       "Path And Filename To Your Noise Maker (ENTER=Internal):\r\n--> "),
            0u) << after;
  EXPECT_NE(after.find("c:\\noise\\beep.exe\r\n\r\nSaving Configuration File...\r\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("rm -rf"), std::string::npos);
}

TEST_F(AlertEndToEndTest, ConfigurationRefusedWithoutAConsole) {
  RemoveFile("TOCSINET.CFG");
  DoorRun run = RunDoor({{"Configuration Program", 0.2, "", "beep\r", false}}, "none");
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
  EXPECT_NE(run.callerText.find("Tocsinet Must Be Configured At The Local Console!\r\n"), std::string::npos)
      << run.callerText;
  EXPECT_GE(run.afterProcessing, 1.8);
}

}  // namespace
