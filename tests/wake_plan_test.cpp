// The kit's waits sleep through the ticks at which they would do nothing: each scenario runs
// once waking at every tick and once sleeping to the kit's planned wake tick, and everything
// the kit did (each send, screen, DTR change and the tick it came at) must be the same, with
// far fewer wake-ups the second time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tocsinet/kit.h"
#include "doorkit/chat/chat.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/input/input.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "platform/testmachine/test_machine.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

constexpr uint32_t kTicksPerKitSecond = 18;

// The test machine with a log of what the kit did and when.
class TracingMachine : public TestMachine {
 public:
  std::vector<std::string> trace;

  void ScreenChanged() override {
    std::string now(reinterpret_cast<const char*>(screen), kScreenBytes);
    if (now == lastScreen_) return;
    lastScreen_ = now;
    // The rows that show, as text: enough to tell every drawing apart.
    std::string rows;
    for (int row = 1; row <= kScreenRows; ++row) rows += RowTextTrimmed(row) + "|";
    trace.push_back(std::to_string(ticks) + " screen " + rows);
  }
  void SerialSendString(const std::string& bytes) override {
    // The chat's empty send runs the time check and puts nothing on the line.
    if (!bytes.empty()) trace.push_back(std::to_string(ticks) + " send " + bytes);
    TestMachine::SerialSendString(bytes);
  }
  void SerialSetDtr(int on) override {
    trace.push_back(std::to_string(ticks) + " dtr " + std::to_string(on));
    TestMachine::SerialSetDtr(on);
  }

 private:
  std::string lastScreen_;
};

struct Scenario {
  const char* name;
  uint32_t startTick;
  const char* minutes;
  // Changes the session after start-up and schedules what happens (keys, the carrier).
  std::function<void(TracingMachine&)> script;
  // The wait the kit sits in until the session ends.
  std::function<void()> wait;
};

struct Outcome {
  std::vector<std::string> trace;
  int sleeps = 0;
  uint32_t endTick = 0;
};

class WakePlanTest : public FolderTest {
 protected:
  Outcome RunScenario(const Scenario& scenario, bool planned) {
    gKit = KitState{};
    gLowLevel = LowLevelState{};
    gSession = SessionInfo{};
    TracingMachine machine;
    machine.sleepsToWakeTick = planned;
    machine.currentDirectory = folder;
    machine.ticks = scenario.startTick;
    KitMessages messages;
    KitSettings settings{};
    FillSessionTables(messages, settings, "1", "1", scenario.minutes);
    int16_t commMode = 0, irq = 0;
    KitStartup(messages, settings, commMode, 2, irq);
    scenario.script(machine);
    machine.sleeps = 0;
    try {
      scenario.wait();
      ADD_FAILURE() << scenario.name << ": the session did not end";
    } catch (const ProgramEnded&) {
    }
    return {machine.trace, machine.sleeps, machine.ticks};
  }
};

void WaitForKeysForEver() {
  for (;;) GetKey();
}

const Scenario kScenarios[] = {
    {"the time field counts down, the low-time warning comes and the limit ends the call", 1000, "3",
     [](TracingMachine&) {}, WaitForKeysForEver},
    {"the idle warning and the idle end, its pause included", 5000, "60",
     [](TracingMachine&) { gKit.inactivitySeconds = 100; }, WaitForKeysForEver},
    {"keys and time keys come between the kit's own ticks", 3000, "5",
     [](TracingMachine& m) {
       m.At(3000 + 777, [&m] { m.FeedCaller("a"); });
       m.At(3000 + 1501, [&m] { m.QueueAlt(131); });  // Alt-equals: a minute more
       m.At(3000 + 2222, [&m] { m.QueueText("b"); });
       m.At(3000 + 4000, [&m] { m.QueueAlt(130); });  // Alt-minus
     },
     WaitForKeysForEver},
    {"a wait across midnight, warned and ended after it", kTicksPerDay - 100 * kTicksPerKitSecond - 7, "30",
     [](TracingMachine&) { gKit.inactivitySeconds = 150; }, WaitForKeysForEver},
    {"the allowance runs out across midnight", kTicksPerDay - 30 * kTicksPerKitSecond - 5, "2",
     [](TracingMachine&) { gKit.inactivitySeconds = 900; }, WaitForKeysForEver},
    {"the carrier goes while the kit sleeps", 400, "30",
     [](TracingMachine& m) { m.At(400 + 3333, [&m] { m.DropCarrier(); }); }, WaitForKeysForEver},
    {"a chat nobody types in, to the time limit", 2000, "2", [](TracingMachine&) {}, [] { SysopChat(); }},
    {"the configuration dialogue's wait, to the time limit", 7000, "2",
     [](TracingMachine& m) { m.At(7000 + 900, [&m] { m.QueueText("x"); }); },
     [] {
       std::string answer;
       for (;;) ReadLocalLine("", "? ", answer, 15, 0, 20);
     }},
};

TEST_F(WakePlanTest, SleepingToThePlannedTickChangesNothingTheKitDoes) {
  for (const Scenario& scenario : kScenarios) {
    Outcome everyTick = RunScenario(scenario, false);
    Outcome planned = RunScenario(scenario, true);
    EXPECT_EQ(planned.endTick, everyTick.endTick) << scenario.name;
    ASSERT_EQ(planned.trace.size(), everyTick.trace.size()) << scenario.name;
    for (size_t i = 0; i < planned.trace.size(); ++i) {
      ASSERT_EQ(planned.trace[i], everyTick.trace[i]) << scenario.name << ", event " << i;
    }
    // Every tick of the session was a sleep before; now only the ticks with something to do.
    EXPECT_LT(planned.sleeps * 20, everyTick.sleeps) << scenario.name << ": " << planned.sleeps << " against "
                                                     << everyTick.sleeps;
  }
}

}  // namespace
