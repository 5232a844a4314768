// The sysop's chat (the shared line, its wrap, the keys of both sides) and the shell.
#include <algorithm>
#include <string>
#include <vector>

#include "doorkit/chat/chat.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Second bytes of the extended key codes, which are the keyboard scan codes; these keys have no
// character of their own.
constexpr uint8_t kAltJ = 36, kAltC = 46, kF1 = 59;
const std::string kChatOpened = "I'm the SysOp, I've come to have a chat...\r\n\r\n";
const std::string kChatEnded = "\r\n\r\nSysop Chat Mode Ended.\r\n\r\n";
const std::string kShellLeft = "\r\n\r\nThe Sysop has shelled to DOS...\r\n";
const std::string kShellBack = "\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n";

// What goes out to rub out n characters: back, overwrite with a blank, back again. Erase(2) is "\b
// \b\b \b".
std::string Erase(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\b \b";
  return text;
}

class ChatTest : public KitTest {
 protected:
  // The log of sent bytes is emptied after the session starts, so position 0 in it is the first
  // byte the chat or the shell sends.
  void SetUp() override {
    StartSession("1");
    machine.sent.clear();
  }
  // The sysop ends the chat at this tick (after the chat's purge of the keyboard).
  void SysopEndsAt(uint32_t tick) {
    machine.At(tick, [this] { machine.QueueText("\x1B"); });
  }
  // What the caller saw between the chat's opening and its closing texts.
  std::string ChatText() const {
    // First opening, last closing. A chat that never opened or closed gives "<no chat>" and not
    // "", because "" is a valid result for a chat in which nobody typed.
    std::size_t from = machine.sent.find(kChatOpened);
    std::size_t to = machine.sent.rfind(kChatEnded);
    if (from == std::string::npos || to == std::string::npos) return "<no chat>";
    from += kChatOpened.size();
    // The closing must not start before the opening has ended, or the subtraction would wrap to a
    // huge length.
    return to >= from ? machine.sent.substr(from, to - from) : "<no chat>";
  }
};

// The field shown is the exact byte stream sent to the caller, so erasures and line ends count,
// not just the text left on the screen.
struct WrapCase {
  const char* name;
  std::string callerTyping;
  std::string shown;
};

const std::vector<WrapCase> kWrapCases = {
    {"85 characters without a blank run on", std::string(85, 'x'), std::string(85, 'x')},
    {"the last blank at 75 carries the word over", std::string(74, 'a') + " bcdefg",
     std::string(74, 'a') + " bcde" + Erase(4) + "\r\nbcdefg"},
    {"a blank as the 80th character starts a new line", std::string(79, 'a') + " b",
     std::string(79, 'a') + "\r\nb"},
    {"a blank at 1 carries 79 characters", " " + std::string(80, 'k'),
     " " + std::string(78, 'k') + Erase(78) + "\r\n" + std::string(80, 'k')},
    {"CR empties the line; BS on an empty line does nothing", "ab\r\bc\b", "ab\r\nc" + Erase(1)},
    {"the caller's ESC is ignored", "a\x1B" "b", "ab"},
    {"the caller's DEL erases as BS does", "abc\x7F\x7F" "d", "abc" + Erase(2) + "d"},
    {"the caller's arrow and function keys are dropped whole", "a\x1B[Ab\x1BOQc\x1B[3~d\x1B[1;2Ce",
     "abcde"},
    {"after CR the wrap counts from the new line", std::string(50, 'x') + "\r" + std::string(79, 'y') + " ",
     std::string(50, 'x') + "\r\n" + std::string(79, 'y') + "\r\n"},
};

class WrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, ShowsTheLineOnBothSides) {
  const WrapCase& c = GetParam();
  // Typed at tick 5, since anything waiting when the chat starts is purged. The sysop's ESC at 20
  // comes after the whole text is handled.
  machine.At(5, [&] { machine.FeedCaller(c.callerTyping); });
  SysopEndsAt(20);
  SysopChat();
  EXPECT_EQ(ChatText(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(ChatLine, WrapTest, ::testing::ValuesIn(kWrapCases), CaseName);

TEST_F(ChatTest, OpensForBothAndClosesOnTheSysopsEsc) {
  machine.FeedCaller("typed before");
  machine.QueueText("queued too");
  int16_t chatFlagDuring = 0;
  machine.At(5, [&] { chatFlagDuring = gKit.settings[16]; });
  SysopEndsAt(10);
  SysopChat();
  EXPECT_EQ(chatFlagDuring, 1);
  EXPECT_EQ(gKit.settings[16], 0);
  EXPECT_EQ(gKit.settings[15], 1);
  EXPECT_EQ(ChatText(), "") << "what was typed before the chat is purged";
  EXPECT_EQ(machine.sent.find(gKit.ansiReset + "\x1B[2J\x1B[H\r\n\r\nSysop Chat Mode Entered...\r\n"), 0u);
  EXPECT_EQ(machine.sent.find("ESC to End Chat Mode"), std::string::npos) << "for the sysop only";
  bool sysopSawHint = false, sysopSawEnd = false;
  for (int row = 1; row <= 23; ++row) {
    std::string text = machine.RowTextTrimmed(row);
    if (text == "\xFE ESC to End Chat Mode") sysopSawHint = true;
    if (text == "Sysop Chat Mode Ended.") sysopSawEnd = true;
  }
  EXPECT_TRUE(sysopSawHint);
  EXPECT_TRUE(sysopSawEnd);
}

// The chat opens on a clear screen on both sides: an ANSI caller's terminal is cleared as
// ClearScreen clears it (an xterm-type terminal ignores a form feed), the others get the
// form feed, which AVATAR and plain terminals take as a clear.
TEST_F(ChatTest, OpensOnAClearedScreenInEveryDisplayMode) {
  const struct {
    const char* mode;
    std::string clear;
  } cases[] = {{"0", "\x0C"}, {"1", "\x1B[0m\x1B[2J\x1B[H"}, {"2", "\x0C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("display mode ") + c.mode);
    gKit = KitState{};
    StartSession("1", c.mode);
    SendLine("before the chat");
    machine.sent.clear();
    machine.At(machine.ticks + 5, [&] { machine.QueueText("\x1B"); });
    SysopChat();
    EXPECT_EQ(machine.sent.rfind(c.clear + "\r\n\r\nSysop Chat Mode Entered...\r\n", 0), 0u) << machine.sent;
    EXPECT_EQ(machine.RowTextTrimmed(1), "");
    EXPECT_EQ(machine.RowTextTrimmed(3), "Sysop Chat Mode Entered...");
  }
}

TEST_F(ChatTest, SideTextsMarkEachChangeOfTypist) {
  gKit.messages[4] = "<S>";
  gKit.messages[5] = "<C>";
  machine.At(5, [&] { machine.QueueText("ab"); });
  machine.At(6, [&] { machine.FeedCaller("cd"); });
  machine.At(7, [&] { machine.QueueText("e"); });
  // A caller key that comes in the same pass as a sysop key follows it.
  machine.At(8, [&] {
    machine.QueueText("f");
    machine.FeedCaller("g");
  });
  machine.At(9, [&] { machine.QueueExtended(kF1); });
  SysopEndsAt(12);
  SysopChat();
  EXPECT_EQ(ChatText(), "<S>ab<C>cd<S>ef<C>g<S>");
}

// A sysop's keys that never stop (a paste, a stuck watcher) take turns with the caller's:
// every caller byte is in the line, in order, while the sysop's still come.
TEST_F(ChatTest, TheSysopsFloodOfKeysLosesNoCallerByte) {
  // No blanks on either side: the line runs on at 80 characters and nothing is sent twice.
  const std::string caller = "THE-CALLER-TYPES-0123456789-AND-LOSES-NOTHING";
  machine.At(5, [&] {
    machine.QueueText(std::string(300, 'x'));
    machine.FeedCaller(caller);
  });
  SysopEndsAt(12);
  SysopChat();
  const std::string text = ChatText();
  std::string callers;
  for (char c : text) {
    if (c != 'x') callers += c;
  }
  EXPECT_EQ(callers, caller) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 300);
  // Taking turns: the caller's bytes come among the sysop's, not after them all.
  EXPECT_LT(text.find_last_not_of('x'), 2 * caller.size() + 1) << text;
}

TEST_F(ChatTest, AltCDuringTheChatDoesNothing) {
  machine.At(5, [&] { machine.QueueAlt(kAltC); });
  machine.At(7, [&] { machine.FeedCaller("z"); });
  SysopEndsAt(10);
  SysopChat();
  EXPECT_EQ(ChatText(), "z");
  // First and last match at the same place mean the chat was opened once, not nested.
  EXPECT_EQ(machine.sent.find("Sysop Chat Mode Entered"), machine.sent.rfind("Sysop Chat Mode Entered"));
  // Alt-C was taken from the queue, so it cannot open another chat afterwards.
  EXPECT_TRUE(machine.keys.empty());
}

TEST_F(ChatTest, AltJShellsAndTheChatGoesOnWithTheSameLine) {
  machine.At(5, [&] { machine.FeedCaller("ab"); });
  machine.At(6, [&] { machine.QueueAlt(kAltJ); });
  // Three backspaces against a line of two: Erase(2) shows that "ab" survived the shell and that
  // the third had nothing left to remove.
  machine.At(8, [&] { machine.FeedCaller("\b\b\b"); });
  SysopEndsAt(10);
  SysopChat();
  ASSERT_EQ(machine.commands.size(), 1u);
  EXPECT_EQ(ChatText(), "ab" + kShellLeft + kShellBack + Erase(2));
}

TEST_F(ChatTest, AnIdleChatGivesUpTheTimeSliceInEveryPass) {
  machine.interrupts.clear();
  SysopEndsAt(200);
  SysopChat();
  const auto releases = std::count(machine.interrupts.begin(), machine.interrupts.end(), "28 0000");
  // Sleeping to the kit's wake tick, one pass sleeps until the sysop's key.
  EXPECT_EQ(releases, machine.sleepsToWakeTick ? 1 : 200);
}

TEST_F(ChatTest, TheTimeLimitStillEndsTheCallDuringTheChat) {
  gKit.timeLimitSeconds = 30;
  // No ESC is scheduled here, so the time limit is the only way out of the chat.
  EXPECT_TRUE(Ends([] { SysopChat(); }));
  EXPECT_NE(machine.sent.find("**** Time Limit Exceeded. Call Back Tomorrow ****"), std::string::npos);
}

TEST_F(ChatTest, TheCarrierLossEndsTheChat) {
  machine.At(5, [&] { machine.DropCarrier(); });
  // The notice shows during the pause before the exit's own notice replaces it.
  std::string notice;
  machine.At(8, [&] { notice = machine.RowTextTrimmed(25); });
  EXPECT_TRUE(Ends([] { SysopChat(); }));
  EXPECT_NE(notice.find("No Carrier, Communication Lost."), std::string::npos);
}

class ShellTest : public ChatTest {};

TEST_F(ShellTest, HandsTheClearedScreenToTheInterpreterAndComesBack) {
  bool inShell = false;
  int row = -1, column = -1;
  std::vector<std::string> rows;
  // The screen and cursor are captured inside the command, because the return from the shell
  // redraws them.
  machine.onCommand = [&](const std::string&) {
    inShell = gKit.inShell;
    row = machine.cursorRow;
    column = machine.cursorColumn;
    for (int r = 1; r <= 25; ++r) rows.push_back(machine.RowTextTrimmed(r));
    return 0;
  };
  SysopShell();
  // One command, and an empty one: the interpreter is started for interactive use.
  ASSERT_EQ(machine.commands, std::vector<std::string>{""});
  EXPECT_TRUE(inShell);
  EXPECT_FALSE(gKit.inShell);
  // The cursor counts from 0 and the screen rows from 1, so 4 is the fifth row, just under the
  // "Type EXIT" line.
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 0);
  std::vector<std::string> expected(25, "");
  expected[1] = "Sysop DOS Shell Function:";
  expected[3] = "Type EXIT to return to door";
  EXPECT_EQ(rows, expected) << "the whole screen cleared, status line included";
  // The sysop's own prompt lines stay local; the caller gets only the two notices.
  EXPECT_EQ(machine.sent, kShellLeft + kShellBack);
  EXPECT_EQ(gKit.settings[15], 1);
  // The two line ends in front of the notice put it on row 3 of a cleared screen.
  EXPECT_EQ(machine.RowTextTrimmed(3), "The Sysop has Returned from DOS, Thanks for Waiting!");
  EXPECT_EQ(machine.Text(25, 2, 11), "Test Caller") << "the status line is back";
  EXPECT_EQ(machine.Text(25, 72, 4), " 180");
}

TEST_F(ShellTest, ThePromptRowComesFromTheSettings) {
  gKit.settings[11] = 12;
  int row = -1;
  machine.onCommand = [&](const std::string&) {
    row = machine.cursorRow;
    return 0;
  };
  SysopShell();
  // Setting 11 counts rows from 1 and the cursor from 0, hence 12 gives 11.
  EXPECT_EQ(row, 11);
}

TEST_F(ShellTest, AnInterpreterThatCannotStartIsReportedAndTheSequenceGoesOn) {
  // A result of -1 stands for an interpreter that did not start; both notices still go to the
  // caller.
  machine.onCommand = [](const std::string&) { return -1; };
  SysopShell();
  EXPECT_EQ(machine.RowTextTrimmed(5), "The command interpreter could not be started.");
  EXPECT_EQ(machine.sent, kShellLeft + kShellBack);
  EXPECT_EQ(gKit.settings[15], 1);
  EXPECT_FALSE(gKit.inShell);
}

TEST_F(ShellTest, ThePollLeavesTheKeyboardAloneDuringTheShell) {
  // Starts as true so that the test fails if the command is never run.
  bool endedInside = true;
  machine.onCommand = [&](const std::string&) {
    machine.QueueAlt(45);
    endedInside = Ends([] { PollHotKeys(); });
    return 0;
  };
  SysopShell();
  EXPECT_FALSE(endedInside);
  // Checked before the next poll, which takes the key and ends the program.
  EXPECT_EQ(machine.keys.size(), 1u);
  EXPECT_TRUE(Ends([] { PollHotKeys(); })) << "the key acts once the shell is over";
}

}  // namespace
