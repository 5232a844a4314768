// The sysop's hot keys and the carrier watch of the poll, and the key reads of both sides.
#include <string>
#include <utility>
#include <vector>

#include "doorkit/input/input.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Second bytes of extended keys: such a key is read as a NUL followed by its code, so the up
// arrow, 72, arrives as the two bytes 00 48 hex.
constexpr uint8_t kAltR = 19, kAltH = 35, kAltJ = 36, kAltX = 45, kAltC = 46;
constexpr uint8_t kAltA = 30, kAltF1 = 104, kAltMinus = 130, kAltEquals = 131;
constexpr uint8_t kUpArrow = 72;

// The session start leaves its own output and line changes in the machine's records. Both are
// cleared here, so what a test finds in them was caused by its keys.
class HotKeyTest : public KitTest {
 protected:
  void SetUp() override {
    StartSession("1");
    machine.sent.clear();
    machine.dtrChanges.clear();
  }
  bool ChatStarted() const { return machine.sent.find("Sysop Chat Mode Entered...") != std::string::npos; }
};

// One key press and all it may do. The effects a row does not expect are checked too, as false or
// 0.
struct HotKeyCase {
  const char* name;
  uint8_t scan;
  std::vector<std::pair<int, int16_t>> settings;  // (index, value) set before the key
  bool ends;
  bool hangsUp;
  int32_t startMoves;  // how far sessionStartSeconds moves
  bool chats;
  bool shells;
};

// The switches do not read alike. Settings 12 and 14 turn their keys off at 2 as well as at 0,
// while setting 9 stops Alt-minus at 0 only: at 2 the start still moves by -60. Setting 16 at 1
// stands for a chat already running.
const std::vector<HotKeyCase> kHotKeyCases = {
    {"Alt-X ends the call, caller left on line", kAltX, {}, true, false, 0, false, false},
    {"Alt-R ends the call too", kAltR, {}, true, false, 0, false, false},
    {"Alt-X with the exit keys off is dropped", kAltX, {{12, 0}}, false, false, 0, false, false},
    {"Alt-R with the exit keys off is dropped", kAltR, {{12, 2}}, false, false, 0, false, false},
    {"Alt-H hangs up and ends", kAltH, {}, true, true, 0, false, false},
    {"Alt-H works with the exit keys off", kAltH, {{12, 0}}, true, true, 0, false, false},
    {"Alt-minus takes a minute", kAltMinus, {}, false, false, -60, false, false},
    {"Alt-equals gives a minute", kAltEquals, {}, false, false, 60, false, false},
    {"Alt-minus with the time keys off", kAltMinus, {{14, 0}}, false, false, 0, false, false},
    {"Alt-equals with the time keys off", kAltEquals, {{14, 2}}, false, false, 0, false, false},
    {"Alt-minus with the time field off", kAltMinus, {{9, 0}}, false, false, 0, false, false},
    {"Alt-minus with the time field paused", kAltMinus, {{9, 2}}, false, false, -60, false, false},
    {"Alt-C opens the chat", kAltC, {}, false, false, 0, true, false},
    {"Alt-C while a chat runs does nothing", kAltC, {{16, 1}}, false, false, 0, false, false},
    {"Alt-J shells", kAltJ, {}, false, false, 0, false, true},
    {"Alt-A is swallowed", kAltA, {}, false, false, 0, false, false},
    {"Alt-F1 is swallowed", kAltF1, {}, false, false, 0, false, false},
};

class HotKeyTableTest : public HotKeyTest, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(HotKeyTableTest, ActsUnderItsSettings) {
  const HotKeyCase& c = GetParam();
  // Written after SetUp has started the session, so the row's values replace those the start left.
  for (auto [index, value] : c.settings) gKit.settings[index] = value;
  // The chat ends with the sysop's ESC, typed once the chat has emptied the keyboard.
  if (c.chats) machine.At(machine.ticks + 5, [&] { machine.QueueText("\x1B"); });
  // Taken just before the poll, so the difference is the key's alone. An earlier start means less
  // time left: -60 costs the caller a minute.
  const int32_t start = gKit.sessionStartSeconds;
  machine.QueueAlt(c.scan);
  EXPECT_EQ(Ends([] { PollHotKeys(); }), c.ends);
  EXPECT_TRUE(machine.keys.empty()) << "the Alt key stays in the buffer";
  // The empty check guards front(), as most rows never touch DTR. A hang-up shows as a first
  // change to 0.
  EXPECT_EQ(!machine.dtrChanges.empty() && machine.dtrChanges.front() == 0, c.hangsUp);
  EXPECT_EQ(gKit.sessionStartSeconds - start, c.startMoves);
  EXPECT_EQ(ChatStarted(), c.chats);
  EXPECT_EQ(machine.commands.size(), c.shells ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(SysopKeys, HotKeyTableTest, ::testing::ValuesIn(kHotKeyCases), CaseName);

// A flag of 1 means the warning has been given; the added minute must clear it, or the caller
// would run low again unwarned.
TEST_F(HotKeyTest, AltEqualsLetsTheLowTimeWarningComeAgain) {
  gKit.sessionStartSeconds = 3600;
  gKit.timeWarningGiven = 1;
  machine.QueueAlt(kAltEquals);
  PollHotKeys();
  EXPECT_EQ(gKit.timeWarningGiven, 0);
}

// Each poll takes one key, hence five polls. They move the start by 5 * -60 = -300 seconds, and
// only the next TimeCheck redraws the field, from 180 to 175.
TEST_F(HotKeyTest, AltMinusFiveTimesShowsFiveMinutesLessAtTheNextCheck) {
  TimeCheck(0);
  ASSERT_EQ(machine.Text(25, 72, 4), " 180");
  for (int i = 0; i < 5; ++i) machine.QueueAlt(kAltMinus);
  for (int i = 0; i < 5; ++i) PollHotKeys();
  EXPECT_EQ(machine.Text(25, 72, 4), " 180") << "the keys draw nothing themselves";
  TimeCheck(0);
  EXPECT_EQ(machine.Text(25, 72, 4), " 175");
}

TEST_F(HotKeyTest, OrdinaryKeysStayForTheInputWhileAltIsUp) {
  machine.QueueText("ab");
  machine.QueueExtended(kUpArrow);
  PollHotKeys();
  EXPECT_EQ(machine.keys.size(), 3u);
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_EQ(ReadKeyNow(), "a");
  EXPECT_EQ(ReadKeyNow(), "b");
  // The length is given because the string begins with a NUL, which would otherwise end it at
  // once.
  EXPECT_EQ(ReadKeyNow(), std::string("\0\x48", 2));
  EXPECT_EQ(ReadKeyNow(), "");
}

TEST_F(HotKeyTest, AnOrdinaryKeyStillWaitingWhenAltGoesDownIsDropped) {
  machine.QueueText("q");
  machine.QueueAlt(kAltX);
  EXPECT_FALSE(Ends([] { PollHotKeys(); })) << "the first poll takes the q";
  EXPECT_EQ(machine.keys.size(), 1u);
  EXPECT_TRUE(Ends([] { PollHotKeys(); }));

  // No Alt key is queued this time: Alt being held is enough for the poll to take the w.
  machine.QueueText("w");
  machine.altHeld = true;
  PollHotKeys();
  EXPECT_TRUE(machine.keys.empty());
}

// Setting 7 is the carrier watch. The same lost carrier is polled with it off, then on.
TEST_F(HotKeyTest, CarrierLossEndsThePollUnlessTheWatchIsOff) {
  machine.DropCarrier();
  gKit.settings[7] = 0;
  EXPECT_FALSE(Ends([] { PollHotKeys(); }));
  gKit.settings[7] = 1;
  std::string notice;
  // Read from inside the second poll, two ticks on, while the notice is still on row 25.
  machine.At(machine.ticks + 2, [&] { notice = machine.RowTextTrimmed(25); });
  EXPECT_TRUE(Ends([] { PollHotKeys(); }));
  EXPECT_NE(notice.find("No Carrier, Communication Lost."), std::string::npos);
  EXPECT_TRUE(machine.dtrChanges.empty()) << "a lost carrier is not hung up";
}

// A single poll does both: it serves the key first and ends the call for the carrier afterwards.
TEST_F(HotKeyTest, AShellTakenWithTheCarrierGoneRunsBeforeTheCarrierLostEnd) {
  machine.DropCarrier();
  bool ranWhileOnLine = false;
  // endStatus has no value until the call ends, so the callback can tell whether the shell ran
  // before that.
  machine.onCommand = [&](const std::string&) {
    ranWhileOnLine = !machine.endStatus.has_value();
    return 0;
  };
  machine.QueueAlt(kAltJ);
  std::string notice;
  machine.At(machine.ticks + 2, [&] { notice = machine.RowTextTrimmed(25); });
  EXPECT_TRUE(Ends([] { PollHotKeys(); }));
  EXPECT_TRUE(ranWhileOnLine);
  ASSERT_EQ(machine.commands.size(), 1u);
  EXPECT_EQ(machine.commands[0], "");
  EXPECT_NE(notice.find("No Carrier"), std::string::npos);
}

// The answer is 1 however many keys wait, and asking takes none of them.
TEST_F(HotKeyTest, KeyWaitingAnswersForEitherSide) {
  EXPECT_EQ(KeyWaiting(), 0);
  machine.FeedCaller("z");
  EXPECT_EQ(KeyWaiting(), 1);
  machine.QueueText("y");
  EXPECT_EQ(KeyWaiting(), 1);
}

// The sysop's key is read first although the caller's came earlier. A caller's NUL is a string of
// one byte, distinct from the empty string that means no key.
TEST_F(HotKeyTest, TheLocalSideWinsAndACallerNulIsAKey) {
  machine.FeedCaller(std::string("b\0", 2));
  machine.QueueText("a");
  EXPECT_EQ(ReadKeyNow(), "a");
  EXPECT_EQ(ReadKeyNow(), "b");
  EXPECT_EQ(ReadKeyNow(), std::string(1, '\0'));
  EXPECT_EQ(ReadKeyNow(), "");
}

// The key arrives only if the wait itself moves the clock 40 ticks on.
TEST_F(HotKeyTest, GetKeyWaitsForTheNextKey) {
  machine.At(machine.ticks + 40, [&] { machine.FeedCaller("k"); });
  EXPECT_EQ(GetKey(), "k");
  EXPECT_GE(machine.ticks, 40u);
}

// Had either Alt key got through, GetKey would have returned it before the k.
TEST_F(HotKeyTest, AltKeysTypedIntoTheWaitNeverReachTheInput) {
  machine.At(machine.ticks + 3, [&] { machine.QueueAlt(kAltA); });
  machine.At(machine.ticks + 6, [&] { machine.QueueAlt(kAltF1); });
  machine.At(machine.ticks + 9, [&] { machine.QueueText("k"); });
  EXPECT_EQ(GetKey(), "k");
}

}  // namespace
