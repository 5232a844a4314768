// A caller on today's terminal, typing into the real programs over a pseudo-terminal: the
// DEL that terminals send for Backspace erases, an arrow or function key is dropped whole
// while a lone ESC keeps its meaning, the chat opens on a cleared screen on an ANSI caller's
// terminal as on the sysop's, and a plain-text caller is sent no cursor codes. The door is
// Tocsinet (its chat and its configuration question) and the kit's example door (its line
// input); the sysop's console is a pseudo-terminal.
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

const std::string kPrompt = "--> ";
const std::string kChatStarted = "I'm the SysOp, I've come to have a chat...";
const std::string kErase = "\b \b";

class CallerKeysEndToEndTest : public FolderTest {
 protected:
  CallerKeysEndToEndTest() {
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    EXPECT_TRUE(console.Open());
    EXPECT_TRUE(line.Open());
  }

  // The program with DOOR.SYS saying graphics (GR: ANSI, NG: plain text), the caller on the
  // line's pseudo-terminal as standard input and output, the sysop's console on another.
  void Start(const std::string& program, const std::string& graphics) {
    WriteFile("DOOR.SYS", DoorSysText(graphics));
    ProgramLaunch launch = DoorLaunch(folder, {"DOOR.SYS"});
    launch.program = program;
    launch.environment = {"TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none", "RA=" + folder + "/bbs",
                          "COMSPEC=/bin/sh", "TOCSINET_LOG=" + folder + "/run.log", "TOCSINET_ROOM=none"};
    launch.errorFile = folder + "/stderr.log";
    launch.input = launch.output = line.slave;
    run = std::make_unique<ProgramRun>();
    ASSERT_TRUE(run->Start(launch));
    line.CloseSlave();
    sysop = run->Watch(console.master, &sysopScreen);
    caller = run->Watch(line.master, &callerScreen);
  }

  bool CallerSees(const std::string& text, std::size_t from = 0) {
    return run->PumpUntil([&] { return Received().find(text, from) != std::string::npos; }, 60);
  }
  const std::string& Received() const { return run->Received(caller); }

  // Each key as the caller's terminal sends it, one write each, once the door waits for it.
  void TypeKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      ASSERT_TRUE(run->WaitUntilAsleep()) << "the door never waited for the caller's key";
      ASSERT_EQ(write(line.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    }
  }

  void SysopTypes(const std::string& bytes) {
    ASSERT_EQ(write(console.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  bool SysopSeesRow(const std::string& row) {
    return run->PumpUntil(
        [&] {
          for (const std::string& shown : sysopScreen.Rows()) {
            if (shown == row) return true;
          }
          return false;
        },
        60);
  }

  void HangUpAndExpectTheEnd() {
    run->Unwatch(caller);
    line.CloseMaster();
    ASSERT_TRUE(run->WaitForEnd(60)) << "the door did not end";
    EXPECT_TRUE(run->ExitedCleanly()) << run->Status();
  }

  Pty console, line;
  TerminalScreen sysopScreen{kSysopWindowRows, 80, true};
  TerminalScreen callerScreen;
  std::unique_ptr<ProgramRun> run;
  int sysop = -1, caller = -1;
};

// The chat: the caller's screen is cleared as the sysop's is, the caller's DEL erases, and
// arrows and function keys (in each form terminals send them) type nothing on either side.
TEST_F(CallerKeysEndToEndTest, TheChatOnAnAnsiCallersTerminal) {
  ASSERT_NO_FATAL_FAILURE(Start(TOCSINET_BINARY_DIR "/alert/tocsinet", "GR"));
  ASSERT_TRUE(CallerSees(kPrompt)) << Received();
  SysopTypes("\x1b" "c");  // Alt-C
  ASSERT_TRUE(CallerSees(kChatStarted)) << Received();
  const std::size_t chatFrom = Received().find(kChatStarted) + kChatStarted.size();
  const std::vector<std::string> rows = callerScreen.Rows();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[2], "Sysop Chat Mode Entered...") << "the caller's screen was cleared and homed";
  for (const std::string& row : rows) EXPECT_EQ(row.find(kPrompt), std::string::npos) << row;

  TypeKeys({"a", "b", "\x7f", "c", "\x1b[A", "d", "\x1bOP", "e", "\x1b[1;5C", "\x1b[6~", "f"});
  ASSERT_TRUE(CallerSees("ab" + kErase + "cdef", chatFrom)) << Received().substr(chatFrom);
  EXPECT_EQ(Received().find('[', chatFrom), std::string::npos) << Received().substr(chatFrom);
  EXPECT_TRUE(SysopSeesRow("acdef"));
  const std::vector<std::string> shown = callerScreen.Rows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "acdef"), shown.end());

  SysopTypes("\x1b");  // the sysop's ESC ends the chat
  ASSERT_TRUE(CallerSees("Sysop Chat Mode Ended.", chatFrom));
  HangUpAndExpectTheEnd();
}

// The configuration question for a plain-text caller: nothing the door sends holds an ESC
// (the field goes back by BS), and the caller's DEL and arrows, like all its keys, never
// reach the answer the sysop types.
TEST_F(CallerKeysEndToEndTest, ThePlainCallersConfigurationQuestion) {
  ASSERT_NO_FATAL_FAILURE(Start(TOCSINET_BINARY_DIR "/alert/tocsinet", "NG"));
  ASSERT_TRUE(CallerSees(kPrompt + std::string(51, ' ') + std::string(51, '\b'))) << Received();
  TypeKeys({"z", "\x7f", "\x1b[A"});
  ASSERT_TRUE(run->WaitUntilAsleep());
  SysopTypes("ab\x7f" "c");
  // Read while the door runs: what a program writes just before it ends can be lost on the
  // way through a pseudo-terminal.
  EXPECT_TRUE(CallerSees(kPrompt + std::string(51, ' ') + std::string(51, '\b') + "ab" + kErase + "c"))
      << Received();
  SysopTypes("\r");
  ASSERT_TRUE(run->WaitForEnd(60)) << "the door did not end";
  EXPECT_TRUE(run->ExitedCleanly()) << run->Status();
  EXPECT_EQ(Received().find('\x1b'), std::string::npos) << Received();
  const std::string configuration = ReadFile("TOCSINET.CFG");
  EXPECT_NE(configuration.find("\r\n\r\nac\r\n"), std::string::npos) << configuration;
}

// The kit's line input in the example door, for an ANSI and a plain-text caller: DEL erases,
// arrows are dropped whole, a lone ESC still empties the field, and only the ANSI caller is
// sent the cursor code that takes the cursor back to the field's start.
class LineInputEndToEndTest : public CallerKeysEndToEndTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineInputEndToEndTest, TheKitsLineInput) {
  const std::string graphics = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(TOCSINET_KIT_DOOR, graphics));
  ASSERT_TRUE(CallerSees("(Y/N)? ")) << Received();
  TypeKeys({"y"});
  ASSERT_TRUE(CallerSees("Your line: ")) << Received();
  const std::size_t lineFrom = Received().find("Your line: ");
  const std::string field = std::string(60, ' ') + (graphics == "GR" ? "\x1b[60D" : std::string(60, '\b'));
  ASSERT_TRUE(CallerSees(field, lineFrom)) << Received().substr(lineFrom);
  TypeKeys({"a", "b", "\x7f", "c", "\x1b[D", "\x1bOB", "\x1b"});
  ASSERT_TRUE(CallerSees(field + "ab" + kErase + "c" + kErase + kErase, lineFrom)) << Received().substr(lineFrom);
  TypeKeys({"x", "\x1b[3~", "y"});
  ASSERT_TRUE(CallerSees(kErase + "xy", lineFrom)) << Received().substr(lineFrom);
  TypeKeys({"\r"});
  ASSERT_TRUE(run->WaitForEnd(60)) << "the door did not end";
  EXPECT_TRUE(run->ExitedCleanly()) << run->Status();
  const std::string wall = FileExists("ONELINER.DAT") ? ReadFile("ONELINER.DAT") : "";
  EXPECT_EQ(wall.substr(std::min(wall.find(':'), wall.size())), ": xy\n") << wall;
  if (graphics == "NG") {
    EXPECT_EQ(Received().find('\x1b'), std::string::npos) << Received();
  }
}

INSTANTIATE_TEST_SUITE_P(Display, LineInputEndToEndTest, ::testing::Values("GR", "NG"));

}  // namespace
