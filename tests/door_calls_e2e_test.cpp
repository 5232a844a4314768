// The voting booth (examples/kit-door/booth.cpp), a door built on the shared kit's door
// calls, run as a BBS runs it with the caller and the sysop's console on pseudo-terminals:
// the colour codes reach an ANSI caller as colours and a plain-text caller not at all, the
// one-key answers and the digits-only field take only what they should, the vote is kept,
// and after the sysop's chat the door's hook puts its menu back on the caller's screen. With
// its menu art beside it, as it ships, a menu key typed ahead cuts the art short, and the tally
// is paged by the caller's screen rows.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

  // rows: the caller's screen rows as DOOR.SYS gives them (line 21); empty: none given.
  void Start(const std::string& graphics, const std::string& rows = "") {
    std::string doorSys = DoorSysText(graphics);
    if (!rows.empty()) {
      std::size_t line21 = 0;
      for (int n = 0; n < 20; ++n) line21 = doorSys.find("\r\n", line21) + 2;
      doorSys.insert(line21, rows);
    }
    WriteFile("DOOR.SYS", doorSys);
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
  EXPECT_TRUE(CallerScreenHas("Yes         1     #")) << Received();
  EXPECT_TRUE(CallerScreenHas("  ****      1     #"));
  EXPECT_TRUE(CallerScreenHas("No          0"));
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

// The booth as it ships, its menu art beside it: a caller who types ahead cuts the art short
// and is answered at once, and the tally comes a screenful at a time by the caller's rows.
class BoothWithArtTest : public BoothEndToEndTest {
 protected:
  BoothWithArtTest() {
    for (const char* art : {"BOOTH.ANS", "BOOTH.ASC"}) WriteFile(art, ReadSourceFile(art));
    // Twelve votes: the tally is thirteen lines, a screen of eight rows shows seven of them.
    WriteFile("BOOTH.DAT", "Y5\nY5\nY4\nY3\nY3\nY3\nY1\nN2\nN2\nN1\nN5\nN4\n");
  }

  static std::string ReadSourceFile(const std::string& name) {
    std::FILE* file = std::fopen((std::string(BOOTH_ART_FOLDER) + "/" + name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    std::string bytes;
    if (file == nullptr) return bytes;
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) bytes.append(piece, got);
    std::fclose(file);
    return bytes;
  }

  void TypeAhead(const std::string& keys) {
    ASSERT_TRUE(run->WaitUntilAsleep()) << "the door never waited for the caller's key";
    ASSERT_EQ(write(line.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

TEST_F(BoothWithArtTest, AMenuKeyTypedAheadCutsTheArtShort) {
  ASSERT_NO_FATAL_FAILURE(Start("GR"));
  ASSERT_TRUE(CallerSees(kMenuPrompt)) << Received();
  EXPECT_NE(Received().find("Quit to the board"), std::string::npos) << "the whole art is the first menu";
  EXPECT_EQ(Received().find("Vote  Results"), std::string::npos) << "no plain menu beside the art";
  EXPECT_EQ(Received().find("\x1a"), std::string::npos) << "nothing after the art's end of file";
  EXPECT_EQ(Received().find("SAUCE"), std::string::npos);
  TypeKeys({"r"});
  ASSERT_TRUE(CallerSees("Press a key... ")) << Received();
  // The key for the menu and the one that chooses, as a caller who knows the keys types them.
  const std::size_t typed = Received().size();
  ASSERT_NO_FATAL_FAILURE(TypeAhead(" r"));
  ASSERT_TRUE(CallerSees("Press a key... ", typed)) << Received().substr(typed);
  const std::string again = Received().substr(typed);
  EXPECT_NE(again.find(" The Voting Booth"), std::string::npos) << again;
  EXPECT_NE(again.find("Stars on average: 3"), std::string::npos) << again;
  EXPECT_EQ(again.find("Results so far"), std::string::npos) << "the art went on after the key: " << again;
  EXPECT_EQ(again.find(kMenuPrompt), std::string::npos) << again;
  TypeKeys({" "});
  ASSERT_TRUE(CallerSees(kMenuPrompt, typed + again.size())) << Received().substr(typed);
  ASSERT_NO_FATAL_FAILURE(QuitAndExpectTheEnd());
}

TEST_F(BoothWithArtTest, TheTallyIsPagedByTheCallersRows) {
  const std::string more = "More Y/N ? ";
  ASSERT_NO_FATAL_FAILURE(Start("GR", "8"));
  for (const char* answer : {"y", "n"}) {
    ASSERT_TRUE(CallerSees(kMenuPrompt, Received().rfind("Press a key") + 1)) << Received();
    const std::size_t asked = Received().size();
    TypeKeys({"r"});
    ASSERT_TRUE(CallerSees(more, asked)) << Received().substr(asked);
    // The door waits at the prompt: what the caller has is the first screen only.
    ASSERT_TRUE(run->WaitUntilAsleep());
    const std::string firstScreen = Received().substr(asked);
    EXPECT_NE(firstScreen.find("Yes         7     #######"), std::string::npos) << firstScreen;
    EXPECT_NE(firstScreen.find("No          5     #####"), std::string::npos) << firstScreen;
    EXPECT_EQ(firstScreen.find("Stars on average"), std::string::npos) << firstScreen;
    EXPECT_EQ(firstScreen.find(more), firstScreen.rfind(more)) << "asked more than once: " << firstScreen;
    TypeKeys({answer});
    ASSERT_TRUE(CallerSees("Press a key... ", asked)) << Received().substr(asked);
    const std::string rest = Received().substr(asked + firstScreen.size());
    if (std::string(answer) == "y") {
      EXPECT_NE(rest.find("  **        2     ##"), std::string::npos) << rest;
      EXPECT_NE(rest.find("Stars on average: 3"), std::string::npos) << rest;
      EXPECT_EQ(rest.find(more), std::string::npos) << "six lines more fit one screen: " << rest;
    } else {
      EXPECT_EQ(rest.find("Stars on average"), std::string::npos) << "the tally went on after N: " << rest;
    }
    TypeKeys({" "});
  }
  ASSERT_TRUE(CallerSees(kMenuPrompt, Received().rfind("Press a key") + 1)) << Received();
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
