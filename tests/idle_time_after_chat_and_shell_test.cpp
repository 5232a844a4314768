// The caller's idle time when the sysop's chat or shell, started from inside a key wait,
// hands the call back: the time-out counts from the sysop's return, with its warning.
#include <algorithm>
#include <string>

#include "doorkit/input/input.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

constexpr uint32_t kTicksPerKitSecond = 18;
constexpr uint8_t kAltJ = 36, kAltC = 46;
const std::string kWarning = "**** Warning - User inactivity timeout in 30 seconds.";
const std::string kIdleEnd = "**** User inactivity timeout, Hanging Up...";

class IdleAfterSysopTest : public KitTest {
 protected:
  void SetUp() override {
    StartSession("1");
    machine.sent.clear();
  }
  std::size_t Count(const std::string& text) const {
    std::size_t count = 0;
    for (std::size_t at = machine.sent.find(text); at != std::string::npos; at = machine.sent.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(IdleAfterSysopTest, AChatLongerThanTheTimeOutLeavesTheCallerOnLine) {
  const uint32_t start = machine.ticks;
  machine.At(start + 100, [&] { machine.QueueAlt(kAltC); });
  // The two type to each other for twenty minutes, well past the 999-second time-out.
  for (uint32_t second = 60; second <= 1200; second += 60) {
    machine.At(start + second * kTicksPerKitSecond, [&] { machine.FeedCaller("hi "); });
  }
  const uint32_t chatEnds = start + 1210 * kTicksPerKitSecond;
  machine.At(chatEnds, [&] { machine.QueueText("\x1B"); });
  machine.At(chatEnds + 5 * kTicksPerKitSecond, [&] { machine.FeedCaller("k"); });
  EXPECT_FALSE(Ends([] { WaitForKey(); }));
  EXPECT_EQ(ReadKeyNow(), "k");
  EXPECT_NE(machine.sent.find("Sysop Chat Mode Ended."), std::string::npos);
  EXPECT_EQ(Count(kWarning), 0u);
  EXPECT_EQ(Count(kIdleEnd), 0u);
  EXPECT_TRUE(machine.dtrChanges.empty());
}

TEST_F(IdleAfterSysopTest, AShellLongerThanTheTimeOutLeavesTheCallerOnLine) {
  const uint32_t start = machine.ticks;
  machine.At(start + 100, [&] { machine.QueueAlt(kAltJ); });
  // The sysop is at the DOS prompt for twenty minutes; the caller waits as told.
  machine.onCommand = [&](const std::string&) {
    machine.Advance(1200 * kTicksPerKitSecond);
    return 0;
  };
  uint32_t shellEnded = 0;
  machine.At(start + 100 + 1200 * kTicksPerKitSecond, [&] { shellEnded = machine.ticks; });
  machine.At(start + 100 + 1205 * kTicksPerKitSecond, [&] { machine.FeedCaller("k"); });
  EXPECT_FALSE(Ends([] { WaitForKey(); }));
  EXPECT_NE(shellEnded, 0u);
  EXPECT_EQ(ReadKeyNow(), "k");
  EXPECT_EQ(Count(kWarning), 0u);
  EXPECT_EQ(Count(kIdleEnd), 0u);
}

TEST_F(IdleAfterSysopTest, AfterTheSysopsReturnTheTimeOutAndItsWarningCountAfresh) {
  const uint32_t start = machine.ticks;
  // The caller has had the warning when the sysop opens a short chat in which nobody types.
  machine.At(start + 980 * kTicksPerKitSecond, [&] { machine.QueueAlt(kAltC); });
  const uint32_t chatEnds = start + 990 * kTicksPerKitSecond;
  machine.At(chatEnds, [&] { machine.QueueText("\x1B"); });
  uint32_t warnedAgainAt = 0;
  for (uint32_t tick = chatEnds + 960 * kTicksPerKitSecond; tick < chatEnds + 980 * kTicksPerKitSecond; ++tick) {
    machine.At(tick, [&, tick] {
      if (warnedAgainAt == 0 && Count(kWarning) == 2) warnedAgainAt = tick;
    });
  }
  EXPECT_TRUE(Ends([] { WaitForKey(); }));
  EXPECT_EQ(Count(kWarning), 2u);
  EXPECT_EQ(Count(kIdleEnd), 1u);
  // Warned again about 970 kit seconds after the chat, hung up about 1000 after it.
  EXPECT_GE(warnedAgainAt, chatEnds + 969 * kTicksPerKitSecond);
  EXPECT_LE(warnedAgainAt, chatEnds + 972 * kTicksPerKitSecond);
  ASSERT_FALSE(machine.dtrTicks.empty());
  EXPECT_GE(machine.dtrTicks.front(), chatEnds + 999 * kTicksPerKitSecond);
  EXPECT_LE(machine.dtrTicks.front(), chatEnds + 1005 * kTicksPerKitSecond);
}

}  // namespace
