// The configuration program: the dialogue, the answer from the local keyboard only, and
// the eight lines of TOCSINET.CFG.
#include "alert/config/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "alert/alert_state.h"
#include "alert/program.h"
#include "tests/support/alert_test.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

const std::string kNotes =
    ";Leave First Line\r\n;Leave Blank Line\r\n"
    ";External Noise Maker. INTERNAL=Use Internal Noise Maker\r\n;Leave Blank Line\r\n";

class AlertConfigTest : public AlertKitTest {
 protected:
  // Runs the configuration program in a remote session (ANSI) until it ends or returns.
  bool RunRemote() {
    StartSession("1", "1");
    machine.sent.clear();
    return Ends([] { RunConfigurationProgram(); });
  }
};

TEST_F(AlertConfigTest, TheFileIsEightLines) {
  EXPECT_EQ(ConfigurationText("INTERNAL"),
            "Tocsinet Version 1.10 Configuration File\r\n\r\nINTERNAL\r\n\r\n" + kNotes);
}

TEST_F(AlertConfigTest, AnswersAreStoredAsTyped) {
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"\r", "INTERNAL"},
      {"c:\\noise\\beep.exe\r", "c:\\noise\\beep.exe"},
      {"/usr/local/bin/Alarm.sh\r", "/usr/local/bin/Alarm.sh"},  // Linux names keep their case
      {"   \r", "   "},                            // blanks only: not empty
      {"internal\r", "INTERNAL"},                  // the internal noise maker in any case
      {"Internal\r", "INTERNAL"},
      {"play -q bell.wav\r", "play -q bell.wav"},
      {"abc\x08\x08x\r", "ax"},                     // backspace edits
      {"abc\x1B" "de\r", "de"},                     // ESC empties the field
      {"\x08\r", "INTERNAL"},                       // backspace in an empty field
      {"ab\x7F\x7F" "x\r", "x"},                    // DEL edits as backspace does
      {"a\tb\x01" "c\r", "a\tb\x01" "c"},           // other control characters are taken
      {"a\nb\x1A" "c\r", "abc"},                    // but not LF or byte 26
      {std::string(60, 'z') + "\r", std::string(51, 'z')},  // at most 51 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gKit = KitState{};
    machine.QueueText(c.typed);
    ASSERT_FALSE(RunRemote());
    EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText(c.stored));
    EXPECT_TRUE(machine.keys.empty());
  }
}

TEST_F(AlertConfigTest, ExtendedKeysChangeNothing) {
  machine.QueueText("a");
  machine.QueueExtended(72);  // up arrow
  machine.QueueExtended(59);  // F1
  machine.QueueText("b\r");
  ASSERT_FALSE(RunRemote());
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText("ab"));
}

TEST_F(AlertConfigTest, TheCallerSeesTheDialogueButCannotAnswer) {
  // The caller types first; the sysop answers later.
  StartSession("1", "1");
  machine.sent.clear();
  machine.FeedCaller("rm -rf /\r");
  machine.At(machine.ticks + 40, [&] { machine.QueueText("beep\r"); });
  ASSERT_FALSE(Ends([] { RunConfigurationProgram(); }));
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText("beep"));
  EXPECT_TRUE(machine.callerBytes.empty());  // read and thrown away
  const std::string& sent = machine.sent;
  std::vector<std::string> inOrder = {
      "Tocsinet Version 1.10 Configuration Program\r\n",
      "\r\n",
      "Path And Filename To Your Noise Maker (ENTER=Internal):\r\n",
      "--> ",
      std::string(51, ' ') + "\x1B[51D",
      "beep",
      "\r\n",
      "\r\nSaving Configuration File...\r\n",
  };
  std::size_t at = 0;
  for (const std::string& part : inOrder) {
    std::size_t found = sent.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: [" << part << "] in " << sent;
    at = found + part.size();
  }
  EXPECT_EQ(sent.find("rm -rf"), std::string::npos);
  // The field is painted in white on blue and the colour is light grey again after Enter.
  EXPECT_EQ(gKit.currentAttribute, 7);
}

TEST_F(AlertConfigTest, HotKeysStillWorkWhileWaitingForTheAnswer) {
  StartSession("1", "1");
  machine.At(machine.ticks + 10, [&] { machine.QueueAlt(45); });  // Alt-X
  EXPECT_TRUE(Ends([] { RunConfigurationProgram(); }));
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
}

// The sysop's terminal hands a key and an Alt combination over in one read: the key is the
// answer's and the Alt key still the sysop's.
TEST_F(AlertConfigTest, AKeyAndAnAltKeyInOneReadBothCount) {
  StartSession("1", "1");
  machine.sent.clear();
  machine.At(machine.ticks + 10, [&] {
    machine.QueueText("q");
    machine.QueueAlt(45);  // Alt-X
  });
  EXPECT_TRUE(Ends([] { RunConfigurationProgram(); }));
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
  EXPECT_NE(machine.sent.find("\x1B[51Dq"), std::string::npos) << machine.sent;  // echoed in the field
  EXPECT_EQ(gKit.endReason, "Alt-X, the sysop sent the caller back");
}

// The caller's idle time runs on while the sysop is asked, as in every key wait: no key
// from either side for 970 kit seconds is the warning, for 1000 the end. A caller's key,
// not taken, still counts as one.
TEST_F(AlertConfigTest, AnIdleCallerIsWarnedAndLetGo) {
  StartSession("1", "1");
  const uint32_t start = machine.ticks;
  const uint32_t idleFrom = start + 18 * 500;
  machine.At(idleFrom, [&] { machine.FeedCaller("x"); });
  bool warnedEarly = true, warnedInTime = false;
  machine.At(idleFrom + 18 * 969, [&] { warnedEarly = machine.sent.find(gKit.messages[7]) != std::string::npos; });
  machine.At(idleFrom + 18 * 973, [&] { warnedInTime = machine.sent.find(gKit.messages[7]) != std::string::npos; });
  machine.sent.clear();
  EXPECT_TRUE(Ends([] { RunConfigurationProgram(); }));
  EXPECT_EQ(gKit.endReason, "inactivity");
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
  const std::string warning = gKit.messages[7];
  std::size_t warned = machine.sent.find("\a" + warning);
  ASSERT_NE(warned, std::string::npos) << machine.sent;
  EXPECT_NE(machine.sent.find(gKit.messages[8], warned), std::string::npos);
  EXPECT_FALSE(warnedEarly);
  EXPECT_TRUE(warnedInTime);
  // Ended after 1000 idle kit seconds (one after the mark), the inactivity end's pause and
  // hang-up.
  EXPECT_GE(machine.ticks - idleFrom, 18u * 1001);
  EXPECT_LE(machine.ticks - idleFrom, 18u * 1003 + 54 + 60);
}

TEST_F(AlertConfigTest, LostCarrierEndsTheWait) {
  StartSession("1", "1");
  machine.At(machine.ticks + 10, [&] { machine.DropCarrier(); });
  EXPECT_TRUE(Ends([] { RunConfigurationProgram(); }));
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
}

TEST_F(AlertConfigTest, WithoutAConsoleNothingIsAskedOrWritten) {
  machine.console = false;
  machine.FeedCaller("beep\r");
  uint32_t start = machine.ticks;
  EXPECT_TRUE(RunRemote());
  EXPECT_EQ(machine.endStatus, 0);
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
  EXPECT_NE(machine.sent.find("Tocsinet Must Be Configured At The Local Console!\r\n"), std::string::npos);
  EXPECT_EQ(machine.sent.find("-->"), std::string::npos);
  EXPECT_GE(machine.ticks - start, 36u);
}

TEST_F(AlertConfigTest, AFileThatCannotBeWrittenEndsWithAMessage) {
  // A folder in the file's place cannot be replaced by the file.
  mkdir((folder + "/TOCSINET.CFG").c_str(), 0755);
  machine.QueueText("\r");
  EXPECT_TRUE(RunRemote());
  EXPECT_NE(machine.sent.find("Saving Configuration File...\r\nCannot Write TOCSINET.CFG!\r\n"),
            std::string::npos) << machine.sent;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/TOCSINET.CFG"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no leftovers
}

TEST_F(AlertConfigTest, TheWrittenFileIsReadBackByTheNextRun) {
  machine.commandTail = "";
  machine.QueueText("c:\\noise\\beep.exe\r");
  ASSERT_TRUE(Ends([] { RunAlertProgram(); }));
  // The next start finds the file and runs the alert: here, the noise maker for everyone.
  gKit = KitState{};
  gAlert = AlertState{};
  machine.env["RA"] = folder;
  WriteFile("DORINFO1.DEF", CrLfLines({"B", "S", "", "COM0", "0", " 0", "a", "b", "c", "1", "5", "60"}));
  WriteFile("ALERT.LST", "all");
  ASSERT_TRUE(Ends([] { RunAlertProgram(); }));
  ASSERT_EQ(machine.commands.size(), 1u);
  EXPECT_EQ(machine.commands[0], "c:\\noise\\beep.exe");
}

// The sysop chats or shells in the middle of the answer: the chat's screen and the shell's
// are over the question on both sides, so once they are over the question is asked again,
// with the prompt and the field as far as it was typed, and the answer goes on from there.
TEST_F(AlertConfigTest, AChatOrAShellAsksTheQuestionAgain) {
  const std::string question = "Path And Filename To Your Noise Maker (ENTER=Internal):";
  struct Case {
    const char* name;
    uint8_t altKey;
    const char* over;  // the last line the sysop's interruption sends
  } cases[] = {
      {"a chat", 46, "Sysop Chat Mode Ended."},
      {"a shell", 36, "The Sysop has Returned from DOS, Thanks for Waiting!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gKit = KitState{};
    machine.keys.clear();
    StartSession("1", "1");
    machine.sent.clear();
    const uint32_t start = machine.ticks;
    machine.At(start + 10, [&] { machine.QueueText("be"); });
    machine.At(start + 20, [&] { machine.QueueAlt(c.altKey); });
    if (c.altKey == 46) machine.At(start + 40, [&] { machine.QueueText("\x1B"); });  // the chat's end
    std::vector<std::string> rowsBeforeTyping;
    machine.At(start + 60, [&] {
      for (int row = 1; row <= 25; ++row) rowsBeforeTyping.push_back(machine.RowTextTrimmed(row));
      machine.QueueText("ep\r");
    });
    ASSERT_FALSE(Ends([] { RunConfigurationProgram(); }));
    EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText("beep"));

    // The caller's side: after the interruption's last line, the question, the prompt, the
    // field in its colours and what was typed, then the rest of the answer.
    const std::string& sent = machine.sent;
    const std::size_t over = sent.rfind(c.over);
    ASSERT_NE(over, std::string::npos) << sent;
    const std::string after = sent.substr(over);
    const std::size_t asked = after.find(question + "\r\n--> ");
    ASSERT_NE(asked, std::string::npos) << after;
    const std::size_t field = after.find(std::string(51, ' ') + "\x1B[51Dbe", asked);
    EXPECT_NE(field, std::string::npos) << after;
    EXPECT_LT(field, after.find("ep\r\n")) << after;

    // The sysop's side: the question on the screen again, the field with the typed part.
    auto shown = std::find(rowsBeforeTyping.begin(), rowsBeforeTyping.end(), question);
    ASSERT_NE(shown, rowsBeforeTyping.end()) << "the question is not on the local screen";
    ASSERT_NE(shown + 1, rowsBeforeTyping.end());
    EXPECT_EQ(*(shown + 1), "--> be");
    EXPECT_NE(std::find(rowsBeforeTyping.begin(), shown, c.over), shown) << "not below the interruption's end";
  }
}

}  // namespace
