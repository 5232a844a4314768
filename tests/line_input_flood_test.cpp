// A caller's flood into the line input: keys that are all there at once, taken in a run,
// end as the same keys taken one by one through the whole key wait; and what happens
// between two of them (a sysop's key, the carrier, the clock) acts before the next is taken.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit_hooks.h"
#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

constexpr uint8_t kScanAltX = 45;
constexpr uint8_t kScanAltMinus = 130;

// The kit counts a second as 18 ticks.
uint32_t TicksFor(int seconds) { return static_cast<uint32_t>(seconds) * 18; }

// Letters a caller types, n of them, none an Enter.
std::string Letters(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// What a line ended with: everything of it the caller, the sysop and the room can see.
struct LineOutcome {
  std::string result;
  std::string sent;
  std::vector<uint8_t> screen;
  int cursorRow, cursorColumn;
  int32_t minutesLeft;
};

// The caller's bytes of a case, and what comes before the line on the screen.
struct FloodCase {
  const char* name;
  int16_t length;
  std::string before;  // sent before ReadLine
  std::string callerBytes;
};

const std::vector<FloodCase> kFloodCases = {
    {"typing past a short field, erasing, typing again", 8, "",
     "abcdefghijkl\b\b\bxyz\x7F" "12345\r"},
    {"typing and erasing over and over, more than one send's worth", 5, "",
     [] {
       std::string text;
       for (int i = 0; i < 1500; ++i) text += "q\b";
       return text + "ok\x7F\x7F\x7F" "done\r";
     }()},
    {"NUL bytes among the keys", 9, "", std::string("a\0b\0\0c\b\0d\r", 10)},
    {"control characters, sequences and ESC among the keys", 30, "",
     "ab\tc\x16\x01\x1F" "de\x1B[Af\x0Cg\x1B" "h\x07i\nj\x19Z\x05k\r"},
    {"a field wider than the screen at the foot of the text window", 200,
     std::string(30, '\n'), Letters(190) + "\b\b\b\b" + Letters(60) + "\r"},
    {"characters of the upper half of the code page", 20, "",
     "\x80\x81\xB0\xDB\xFE\xFF\xE1\xAB\r"},
    {"upper case", -12, "", "hello there, too long\b\b\bx\r"},
};

class FloodCaseTest : public KitTest, public ::testing::WithParamInterface<FloodCase> {
 protected:
  // The line typed on a fresh machine: all of it waiting at once, or (alt) with Alt held at
  // the console, where the poll before every key has a hot key to look for.
  LineOutcome TypeLine(const FloodCase& c, bool altHeld, const std::string& displayMode = "1") {
    TestMachine fresh;
    gKit = KitState{};
    ForgetDoorExitHooks();
    gLowLevel = LowLevelState{};
    gSession = SessionInfo{};
    fresh.currentDirectory = folder;
    StartSession("1", displayMode);
    SendText(c.before);
    fresh.sent.clear();
    fresh.altHeld = altHeld;
    fresh.FeedCaller(c.callerBytes);
    LineOutcome outcome;
    int16_t length = c.length;
    ReadLine("> ", outcome.result, 15, 1, length);
    EXPECT_TRUE(fresh.callerBytes.empty()) << "every key taken";
    outcome.sent = fresh.sent;
    outcome.screen.assign(fresh.screen, fresh.screen + kScreenBytes);
    outcome.cursorRow = fresh.cursorRow;
    outcome.cursorColumn = fresh.cursorColumn;
    outcome.minutesLeft = fresh.minutesLeft;
    return outcome;
  }
};

void ExpectSameOutcome(const LineOutcome& flood, const LineOutcome& oneByOne) {
  EXPECT_EQ(flood.result, oneByOne.result);
  EXPECT_EQ(flood.sent, oneByOne.sent) << "the same bytes to the caller";
  for (int row = 1; row <= kScreenRows; ++row) {
    const auto at = static_cast<std::size_t>(row - 1) * kScreenColumns * 2;
    EXPECT_EQ(0, std::memcmp(flood.screen.data() + at, oneByOne.screen.data() + at, kScreenColumns * 2))
        << "row " << row << " of the sysop's screen";
  }
  EXPECT_EQ(flood.cursorRow, oneByOne.cursorRow);
  EXPECT_EQ(flood.cursorColumn, oneByOne.cursorColumn);
  EXPECT_EQ(flood.minutesLeft, oneByOne.minutesLeft);
}

TEST_P(FloodCaseTest, AFloodEndsAsTheSameKeysTakenOneByOne) {
  const FloodCase& c = GetParam();
  ExpectSameOutcome(TypeLine(c, false), TypeLine(c, true));
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodCaseTest, ::testing::ValuesIn(kFloodCases), CaseName);

// Floods of a hostile caller's bytes, the same every run: letters mostly, among them every
// editing key, NULs, control characters the local screen acts on, escape sequences whole
// and broken off, the upper half of the code page; in every display mode, upper case or not.
class RandomFloodTest : public FloodCaseTest {};

TEST_F(RandomFloodTest, RandomFloodsEndAsTheirKeysTakenOneByOne) {
  std::mt19937 random(20270102);
  const std::string pieces[] = {"\b", "\x7F", std::string(1, '\0'), "\x1B", "\x1B[", "\x1B[A", "\x1B[15~", "\x1BO",
                                "\t", "\n", "\x0C", "\x16\x01\x1E", "\x16\x08\x19\x01", "\x19" "A\x05", "\x07",
                                "\xB0\xDB", "\xFF", "[", "~", "9"};
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    const int length = std::uniform_int_distribution<int>(0, 400)(random);
    while (static_cast<int>(bytes.size()) < length) {
      if (std::uniform_int_distribution<int>(0, 3)(random) != 0) {
        bytes += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random));
      } else {
        bytes += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
      }
    }
    const auto field = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 90)(random));
    const FloodCase c{"random", static_cast<int16_t>(round % 2 == 0 ? field : -field),
                      round % 5 == 0 ? std::string(30, '\n') : "", bytes + "\r"};
    const std::string displayMode = std::to_string(round % 3);
    SCOPED_TRACE("round " + std::to_string(round) + ", display mode " + displayMode);
    ExpectSameOutcome(TypeLine(c, false, displayMode), TypeLine(c, true, displayMode));
    if (HasFailure()) break;
  }
}

// Runs a line over waiting keys on a machine of its own for each case: 100 letters waiting
// in a field of 70, nothing else.
class FloodEventTest : public KitTest {
 protected:
  static constexpr std::size_t kKeys = 100;
  static constexpr int16_t kField = 70;

  void Start(TestMachine& m, const std::string& minutes = "180",
             const std::function<void(KitMessages&, KitSettings&)>& adjust = {}) {
    gKit = KitState{};
    ForgetDoorExitHooks();
    gLowLevel = LowLevelState{};
    gSession = SessionInfo{};
    m.currentDirectory = folder;
    StartSessionWith(adjust ? adjust : [](KitMessages&, KitSettings&) {}, "1", "1", minutes);
    m.sent.clear();
    m.FeedCaller(Letters(kKeys));
  }

  // ReadLine over the waiting keys; true when it ended the program.
  bool RunLine(std::string& line) {
    int16_t length = kField;
    return Ends([&] { ReadLine("> ", line, 7, 0, length); });
  }
};

// The sysop's keys between two of a flood's keys: each acts before the next caller's key.
TEST_F(FloodEventTest, ASysopsKeyBetweenTwoKeysActsBeforeTheNext) {
  const struct {
    const char* name;
    std::function<void(TestMachine&)> press;
    bool ends;
    std::string result;
  } cases[] = {
      {"Alt-X ends the call", [](TestMachine& m) { m.QueueAlt(kScanAltX); }, true, Letters(30)},
      {"an ordinary key comes before the caller's next", [](TestMachine& m) { m.QueueText("Z"); }, false,
       Letters(30) + "Z" + Letters(kKeys).substr(30, 39)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine m;
    Start(m);
    m.AfterCallerByte(30, [&] { c.press(m); });
    m.AfterCallerByte(kKeys, [&] { m.FeedCaller("\r"); });
    std::string line;
    EXPECT_EQ(RunLine(line), c.ends);
    EXPECT_EQ(line, c.result);
    if (c.ends) {
      EXPECT_EQ(CurrentDoorEndReason(), DoorEndReason::SysopExit);
      EXPECT_EQ(m.callerBytes.size(), kKeys - 30) << "no key taken after the end";
      EXPECT_NE(m.sent.find("> " + std::string(kField, ' ') + "\x1B[70D" + Letters(30)), std::string::npos)
          << "the keys before the end echoed";
    }
  }
}

TEST_F(FloodEventTest, AMinuteTakenBetweenTwoKeysShowsBeforeTheNext) {
  TestMachine m;
  Start(m);
  int32_t minutesBefore = -1, minutesAtNext = -1;
  std::string fieldAtNext;
  m.AfterCallerByte(30, [&] {
    minutesBefore = m.minutesLeft;
    m.QueueAlt(kScanAltMinus);
  });
  m.AfterCallerByte(31, [&] {
    minutesAtNext = m.minutesLeft;
    fieldAtNext = m.Text(25, 72, 8);
  });
  m.AfterCallerByte(kKeys, [&] { m.FeedCaller("\r"); });
  std::string line;
  EXPECT_FALSE(RunLine(line));
  EXPECT_EQ(minutesBefore, 180);
  EXPECT_EQ(minutesAtNext, 179);
  EXPECT_EQ(fieldAtNext.substr(0, 4), " 179");
  EXPECT_EQ(line, Letters(kField));
}

// The clock moves on between two keys, as a real one does while a flood is taken.
TEST_F(FloodEventTest, TheClockBetweenTwoKeysIsSeenBeforeTheNext) {
  const struct {
    const char* name;
    const char* minutes;
    int seconds;      // the clock moves on by this much
    std::size_t at;   // after this key
    int16_t field;
    bool ends;
  } cases[] = {
      {"a minute passes", "180", 60, 30, kField, false},
      {"a minute passes at the first key, which a full field refuses", "180", 60, 1, 0, false},
      {"the low-time warning", "3", 61, 30, kField, false},
      {"the time runs out", "2", 120, 30, kField, true},
      {"the time runs out at a key a full field refuses", "2", 120, 30, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine m;
    Start(m, c.minutes);
    int32_t minutesBefore = -1, minutesAtNext = -1;
    std::string fieldAtNext, sentAtNext;
    m.AfterCallerByte(c.at, [&] {
      minutesBefore = m.minutesLeft;
      m.Advance(TicksFor(c.seconds));
    });
    m.AfterCallerByte(c.at + 1, [&] {
      minutesAtNext = m.minutesLeft;
      fieldAtNext = m.Text(25, 72, 8);
      sentAtNext = m.sent;
    });
    m.AfterCallerByte(kKeys, [&] { m.FeedCaller("\r"); });
    std::string line;
    int16_t length = c.field;
    EXPECT_EQ(Ends([&] { ReadLine("> ", line, 7, 0, length); }), c.ends);
    if (c.ends) {
      EXPECT_EQ(CurrentDoorEndReason(), DoorEndReason::TimeLimit);
      EXPECT_EQ(line, Letters(std::min<std::size_t>(c.at, static_cast<std::size_t>(c.field))));
      EXPECT_EQ(m.callerBytes.size(), kKeys - c.at) << "no key taken once the time is up";
      continue;
    }
    EXPECT_EQ(minutesAtNext, minutesBefore - 1) << "the minutes counted before the next key";
    EXPECT_EQ(fieldAtNext.substr(0, fieldAtNext.find('m')), " " + std::to_string(minutesAtNext) + " ");
    const bool warned = sentAtNext.find("Less than 2 minutes remaining") != std::string::npos;
    EXPECT_EQ(warned, std::string(c.minutes) == "3") << "the warning before the next key";
    EXPECT_EQ(line, Letters(static_cast<std::size_t>(c.field)));
  }
}

TEST_F(FloodEventTest, ACarrierLostBetweenTwoKeysEndsBeforeTheNext) {
  TestMachine m;
  Start(m);
  m.AfterCallerByte(30, [&] { m.DropCarrier(); });
  std::string line;
  EXPECT_TRUE(RunLine(line));
  EXPECT_EQ(CurrentDoorEndReason(), DoorEndReason::CarrierLost);
  EXPECT_EQ(line, Letters(30));
  EXPECT_EQ(m.callerBytes.size(), kKeys - 30);
}

// A flood restarts the idle time with every key: one longer than the time-out ends nothing,
// and the time-out then runs from its last key.
TEST_F(FloodEventTest, TheIdleTimeRunsFromAFloodsLastKey) {
  TestMachine m;
  Start(m, "180", [](KitMessages&, KitSettings& settings) { settings[3] = 60; });
  m.callerBytes.clear();
  m.FeedCaller(Letters(40));
  uint32_t lastKeyAt = 0;
  // Five kit seconds between two keys: 195 in all, over three times the time-out.
  for (std::size_t n = 1; n <= 40; ++n) {
    m.AfterCallerByte(n, [&, n] {
      if (n < 40) m.Advance(TicksFor(5));
      lastKeyAt = m.ticks;
    });
  }
  std::string line;
  EXPECT_TRUE(RunLine(line));
  EXPECT_EQ(CurrentDoorEndReason(), DoorEndReason::Inactivity);
  EXPECT_EQ(line, Letters(40));
  const std::size_t warning = m.sent.find("User inactivity timeout in 30 seconds");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_GT(warning, m.sent.find(Letters(40))) << "no warning during the flood";
  ASSERT_FALSE(m.dtrTicks.empty());
  const uint32_t idle = m.dtrTicks.front() - lastKeyAt;
  EXPECT_GE(idle, TicksFor(60)) << "the end a full time-out after the last key";
  EXPECT_LE(idle, TicksFor(63) + 54) << "and not much later (the end's own pause included)";
}

}  // namespace
