// A caller who hangs up is let go from every wait of the alert program, not only from a key
// wait: the pauses, the alarm's tones (between two of them) and after a noise maker. The
// sysop's own interpreter runs to its end first; the end follows.
#include <functional>
#include <string>
#include <vector>

#include "alert/alarms/alarms.h"
#include "alert/flow/pause.h"
#include "tests/support/alert_test.h"
#include "tests/support/case_name.h"

using namespace tocsinet;

namespace {

struct WaitCase {
  const char* name;
  std::function<void()> wait;
  bool runsAChild;  // the carrier goes while a child program runs
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

const WaitCase kWaits[] = {
    {"the ten-second pause", [] { PauseSeconds(10); }, false},
    {"the internal noise maker's tones", [] { InternalNoise(); }, false},
    {"the blacklist tones", [] { BlacklistTones(); }, false},
    {"a noise maker", [] { ExternalNoise("BEEP.EXE"); }, true},
    {"the sysop's own interpreter", [] { ExternalNoise(""); }, true},
};

class CarrierLossTest : public AlertKitTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CarrierLossTest, EndsTheWaitAtOnce) {
  StartSession("1", "1");
  const uint32_t lossAt = machine.ticks + 7;
  if (GetParam().runsAChild) {
    machine.onCommand = [&](const std::string&) {
      machine.Advance(7);
      machine.DropCarrier();
      // The host ends a noise maker at the loss; the sysop leaves the interpreter later.
      machine.Advance(40);
      return 0;
    };
  } else {
    machine.At(lossAt, [&] { machine.DropCarrier(); });
  }
  machine.tones.clear();
  const std::size_t logged = machine.logLines.size();
  ASSERT_TRUE(Ends(GetParam().wait)) << "the wait ran to its end";
  ASSERT_GT(machine.logLines.size(), logged);
  EXPECT_EQ(machine.logLines.back().rfind("end: carrier lost", 0), 0u) << machine.logLines.back();
  // The notice's own pause (18 ticks) follows the loss at once: the wait itself took at most
  // one tick, or one tone, more.
  const uint32_t endedAt = machine.ticks;
  const uint32_t childTime = GetParam().runsAChild ? 40 : 0;
  EXPECT_LE(endedAt - lossAt, 18u + 1u + childTime) << "ended " << endedAt - lossAt << " ticks after the loss";
  EXPECT_LE(machine.tones.size(), 8u) << "tones went on after the loss";
}

INSTANTIATE_TEST_SUITE_P(EachWait, CarrierLossTest, ::testing::ValuesIn(kWaits), CaseName);

// With the carrier watch off (a local session), a pause runs its course.
TEST_F(AlertKitTest, PauseWithoutCarrierWatchRunsItsCourse) {
  StartSession("0", "1");
  machine.DropCarrier();
  const uint32_t before = machine.ticks;
  EXPECT_FALSE(Ends([] { PauseSeconds(2); }));
  EXPECT_EQ(machine.ticks - before, 36u);
}

}  // namespace
