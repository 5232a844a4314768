// The voting booth (examples/kit-door/booth.cpp), a door built on the shared kit's door
// calls, run as a BBS runs it with the caller and the sysop's console on pseudo-terminals:
// the colour codes reach an ANSI caller as colours and a plain-text caller not at all, the
// one-key answers and the digits-only field take only what they should, the vote is kept,
// and after the sysop's chat the door's hook puts its menu back on the caller's screen.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kMenuPrompt = "Your choice: ";

class BoothEndToEndTest : public FolderTest {
 protected:
  BoothEndToEndTest() {
    EXPECT_TRUE(console.Open());
    EXPECT_TRUE(line.Open());
  }

  void Start(const std::string& graphics) {
    WriteFile("DOOR.SYS", DoorSysText(graphics));
    ProgramLaunch launch = DoorLaunch(folder, {"DOOR.SYS"});
    launch.program = BOOTH_DOOR;
    launch.environment = {"TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none", "COMSPEC=/bin/sh",
                          "TOCSINET_LOG=" + folder + "/run.log", "TOCSINET_ROOM=none"};
    launch.errorFile = folder + "/stderr.log";
    launch.input = launch.output = line.slave;
    run = std::make_unique<ProgramRun>();
    ASSERT_TRUE(run->Start(launch));
    line.CloseSlave();
    run->Watch(console.master, &sysopScreen);
    caller = run->Watch(line.master, &callerScreen);
  }

  bool CallerSees(const std::string& text, std::size_t from = 0) {
    return run->PumpUntil([&] { return Received().find(text, from) != std::string::npos; }, 60);
  }
  const std::string& Received() const { return run->Received(caller); }

  bool CallerScreenHas(const std::string& row) {
    return run->PumpUntil(
        [&] {
          const std::vector<std::string> rows = callerScreen.Rows();
          return std::find(rows.begin(), rows.end(), row) != rows.end();
        },
        60);
  }

  // Each key as the caller's terminal sends it, once the door waits for it.
  void TypeKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      ASSERT_TRUE(run->WaitUntilAsleep()) << "the door never waited for the caller's key";
      ASSERT_EQ(write(line.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    }
  }

  void SysopTypes(const std::string& bytes) {
    ASSERT_TRUE(run->WaitUntilAsleep());
    ASSERT_EQ(write(console.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void QuitAndExpectTheEnd() {
    TypeKeys({"q"});
    ASSERT_TRUE(CallerSees("Thanks for voting.")) << Received();
    ASSERT_TRUE(run->WaitForEnd(60)) << "the door did not end";
    EXPECT_TRUE(run->ExitedCleanly()) << run->Status();
  }

  Pty console, line;
  TerminalScreen sysopScreen{kSysopWindowRows, 80, true};
  TerminalScreen callerScreen;
  std::unique_ptr<ProgramRun> run;
  int caller = -1;
};

class BoothVoteTest : public BoothEndToEndTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BoothVoteTest, AVoteIsTakenKeptAndCounted) {
  const std::string graphics = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(graphics));
  ASSERT_TRUE(CallerSees(kMenuPrompt)) << Received();
  EXPECT_TRUE(CallerScreenHas(" The Voting Booth"));
  // A key of no menu entry and an arrow key are passed over; V is taken in either case.
  TypeKeys({"z", "\x1b[A", "v"});
  ASSERT_TRUE(CallerSees("Your vote (Y/N)? ")) << Received();
  TypeKeys({"x", "y"});
  ASSERT_TRUE(CallerSees("How sure, 1 to 5? ")) << Received();
  const std::size_t fieldFrom = Received().find("How sure");
  // Letters and a control byte never reach the digits-only field; a 0 is asked again.
  TypeKeys({"a", "\x01", "0", "\r"});
  ASSERT_TRUE(CallerSees("How sure, 1 to 5? ", fieldFrom + 1)) << Received().substr(fieldFrom);
  TypeKeys({"4", "9", "\r"});
  ASSERT_TRUE(CallerSees("Your vote is in.")) << Received();
  EXPECT_EQ(ReadFile("BOOTH.DAT"), "Y4\n");
  TypeKeys({" "});
  ASSERT_TRUE(CallerSees(kMenuPrompt, Received().find("Your vote is in."))) << Received();
  TypeKeys({"R"});
  EXPECT_TRUE(CallerScreenHas("Yes # 1")) << Received();
  EXPECT_TRUE(CallerScreenHas("No   0"));
  EXPECT_TRUE(CallerScreenHas("Stars on average: 4"));
  TypeKeys({" "});
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
  if (graphics == "NG") {
    EXPECT_EQ(Received().find('\x1b'), std::string::npos) << "a plain-text caller gets no codes";
  } else {
    EXPECT_NE(Received().find("\x1b[1m\x1b[33m\x1b[44m The Voting Booth"), std::string::npos) << Received();
  }
}

INSTANTIATE_TEST_SUITE_P(Display, BoothVoteTest, ::testing::Values("GR", "NG"));

TEST_F(BoothEndToEndTest, TheMenuComesBackAfterTheSysopsChat) {
  ASSERT_NO_FATAL_FAILURE(Start("GR"));
  ASSERT_TRUE(CallerSees(kMenuPrompt)) << Received();
  SysopTypes("\x1b" "c");  // Alt-C
  ASSERT_TRUE(CallerSees("I'm the SysOp, I've come to have a chat...")) << Received();
  SysopTypes("\x1b");
  ASSERT_TRUE(CallerSees("Sysop Chat Mode Ended.")) << Received();
  const std::size_t ended = Received().find("Sysop Chat Mode Ended.");
  ASSERT_TRUE(CallerSees(kMenuPrompt, ended)) << Received().substr(ended);
  EXPECT_TRUE(CallerScreenHas(" The Voting Booth")) << "the caller's screen shows the menu again";
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
}

// A door's author who calls the kit too early is told which call comes first, and the door
// ends as a failed run: no crash, no core file, nothing sent to the caller.
TEST_F(BoothEndToEndTest, ACallTooEarlySaysWhatToCallFirst) {
  WriteFile("DOOR.SYS", DoorSysText("GR"));
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--no-machine"},
       "early_call_door: the door kit was called before its machine was installed; call "
       "InstallHostMachine(argc, argv, door) first\n"},
      {{"DOOR.SYS"},
       "early: SendText was called before the session started; call ReadDropFile, FillDoorKitTables and "
       "StartDoorSession first\n"},
  };
  for (const auto& c : cases) {
    ProgramLaunch launch = DoorLaunch(folder, c.args);
    launch.program = EARLY_CALL_DOOR;
    launch.environment = {"TOCSINET_SOUND=none", "TOCSINET_LOG=" + folder + "/run.log", "TOCSINET_ROOM=none"};
    const CapturedRun early = RunCapturingOutput(launch);
    EXPECT_EQ(early.status, 1) << c.args[0];
    EXPECT_NE(early.err.find(c.said), std::string::npos) << early.err;
    EXPECT_EQ(early.out.find("hello"), std::string::npos) << early.out;
  }
  EXPECT_NE(ReadFile("run.log").find("problem: early: SendText was called before the session started"),
            std::string::npos)
      << ReadFile("run.log");
}

}  // namespace
