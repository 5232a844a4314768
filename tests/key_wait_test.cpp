// The key wait on the test clock: the idle warning, the idle end, midnight, the time slice.
#include <algorithm>
#include <string>

#include "doorkit/input/input.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

constexpr uint32_t kTicksPerKitSecond = 18;

class KeyWaitTest : public KitTest {
 protected:
  // A remote session whose clock starts at the given tick, with nothing sent yet.
  void StartAt(uint32_t tick, const std::string& minutes = "180") {
    machine.ticks = tick;
    StartSession("1", "1", minutes);
    machine.sent.clear();
  }
  bool Warned() const { return machine.sent.find(kWarning) != std::string::npos; }
  bool EndedIdle() const {
    return machine.sent.find("**** User inactivity timeout, Hanging Up...") != std::string::npos;
  }
  // What the caller had seen of the idle watch just before and just after a tick: At runs
  // as the clock reaches the tick, before the wait reads it.
  struct Seen {
    bool before = false, after = false;
  };
  void WatchWarning(uint32_t tick, Seen& seen) {
    machine.At(tick, [this, &seen] { seen.before = Warned(); });
    machine.At((tick + 1) % kTicksPerDay, [this, &seen] { seen.after = Warned(); });
  }
  void WatchEnd(uint32_t tick, Seen& seen) {
    machine.At(tick, [this, &seen] { seen.before = EndedIdle(); });
    machine.At((tick + 1) % kTicksPerDay, [this, &seen] { seen.after = EndedIdle(); });
  }

  const std::string kWarning = "\x07\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n";
};

TEST_F(KeyWaitTest, WarnsAt970AndEndsAt1000KitSecondsWithTheDefaultTimeOut) {
  const uint32_t start = 100 * kTicksPerKitSecond;
  StartAt(start);
  ASSERT_EQ(gKit.inactivitySeconds, 999);
  Seen warning, end;
  WatchWarning(start + 970 * kTicksPerKitSecond, warning);
  WatchEnd(start + 1000 * kTicksPerKitSecond, end);
  EXPECT_TRUE(Ends([] { WaitForKey(); }));
  EXPECT_FALSE(warning.before);
  EXPECT_TRUE(warning.after);
  EXPECT_FALSE(end.before);
  EXPECT_TRUE(end.after);
  EXPECT_EQ(std::count(machine.dtrChanges.begin(), machine.dtrChanges.end(), 0), 1) << "hung up";
}

TEST_F(KeyWaitTest, ATimeOutBelowThirtyWarnsInTheFirstPass) {
  const uint32_t start = 500;
  StartAt(start);
  gKit.inactivitySeconds = 20;
  Seen warning, end;
  machine.At(start + 2, [&] { warning.after = Warned(); });
  WatchEnd(start - start % kTicksPerKitSecond + 21 * kTicksPerKitSecond, end);
  EXPECT_TRUE(Ends([] { WaitForKey(); }));
  EXPECT_TRUE(warning.after);
  EXPECT_FALSE(end.before);
  EXPECT_TRUE(end.after);
}

TEST_F(KeyWaitTest, AWaitAcrossMidnightKeepsCounting) {
  // Kit second 87300 before midnight; afterwards the reading r counts as r + 87391.
  const uint32_t start = 87300 * kTicksPerKitSecond;
  StartAt(start);
  Seen warning, end;
  WatchWarning(879 * kTicksPerKitSecond, warning);
  WatchEnd(909 * kTicksPerKitSecond, end);
  EXPECT_TRUE(Ends([] { WaitForKey(); }));
  EXPECT_FALSE(warning.before);
  EXPECT_TRUE(warning.after);
  EXPECT_FALSE(end.before);
  EXPECT_TRUE(end.after);
  EXPECT_LT(machine.ticks, 1000 * kTicksPerKitSecond) << "ended on the day after";
}

TEST_F(KeyWaitTest, AKeyEndsTheWaitAndTheNextWaitStartsAfresh) {
  const uint32_t start = 0;
  StartAt(start);
  machine.At(960 * kTicksPerKitSecond, [&] { machine.FeedCaller("a"); });
  WaitForKey();
  EXPECT_EQ(ReadKeyNow(), "a");
  EXPECT_FALSE(Warned());
  machine.At(machine.ticks + 500 * kTicksPerKitSecond, [&] { machine.QueueText("b"); });
  WaitForKey();
  EXPECT_FALSE(Warned()) << "1460 kit seconds since the first wait began, 500 in this one";
}

TEST_F(KeyWaitTest, EveryPassGivesUpTheTimeSlice) {
  StartAt(0);
  machine.interrupts.clear();
  machine.At(100, [&] { machine.FeedCaller("x"); });
  WaitForKey();
  const auto releases = std::count(machine.interrupts.begin(), machine.interrupts.end(), "28 0000");
  // Sleeping to the kit's wake tick, the one pass before the key sleeps through the first
  // minute; the key ends that sleep.
  EXPECT_EQ(releases, machine.sleepsToWakeTick ? 1 : 100);
}

TEST_F(KeyWaitTest, TheTimeLimitEndsTheCallInsideTheWait) {
  StartAt(0, "1");
  EXPECT_TRUE(Ends([] { WaitForKey(); }));
  EXPECT_NE(machine.sent.find("**** Time Limit Exceeded. Call Back Tomorrow ****"), std::string::npos);
  // 60 kit seconds less the one the start counts: the hang-up begins at 59.
  ASSERT_FALSE(machine.dtrTicks.empty());
  EXPECT_EQ(machine.dtrTicks.front(), 59 * kTicksPerKitSecond);
}

}  // namespace
