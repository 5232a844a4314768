// The multitasker probe and the time-slice release on the test machine, read from the
// interrupts the machine saw.
#include <gtest/gtest.h>

#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

using Calls = std::vector<std::string>;

// Every test of the probe, in its order: Windows, DESQview, DoubleDOS, PC-MOS (the version
// call asked twice, plainly and with the PC-MOS registers), the DOS version.
const Calls kAllTests = {"2F 1600", "15 1022", "21 E400", "21 3000", "21 3000", "21 3001"};

Calls FirstOf(std::size_t n) { return Calls(kAllTests.begin(), kAllTests.begin() + static_cast<long>(n)); }

}  // namespace

class MultitaskerTest : public KitTest {};

TEST_F(MultitaskerTest, TheProbeOrderDecidesAndTheReleaseFollows) {
  struct Case {
    const char* name;
    void (*set)(ProbeAnswers&);
    int16_t kind;
    Calls probeCalls;
    std::string release;
  } cases[] = {
      {"plain DOS", [](ProbeAnswers&) {}, kMultitaskerDos, kAllTests, "28 0000"},
      {"Windows, and every later test would answer too",
       [](ProbeAnswers& p) {
         p.windows = true;
         p.desqviewVersion = 0x0200;
         p.doubleDos = true;
         p.pcMos = true;
         p.dosMajor = 20;
       },
       kMultitaskerWindows, FirstOf(1), "2F 1680"},
      {"DESQview",
       [](ProbeAnswers& p) {
         p.desqviewVersion = 0x0200;
         p.doubleDos = true;
       },
       kMultitaskerDesqview, FirstOf(2), "15 1000"},
      {"DoubleDOS",
       [](ProbeAnswers& p) {
         p.doubleDos = true;
         p.pcMos = true;
       },
       kMultitaskerDoubleDos, FirstOf(3), "21 EE01"},
      {"PC-MOS",
       [](ProbeAnswers& p) {
         p.pcMos = true;
         p.dosMajor = 10;
       },
       kMultitaskerPcMos, FirstOf(5), "38 0703"},
      {"OS/2 1.x", [](ProbeAnswers& p) { p.dosMajor = 10; }, kMultitaskerOs2, kAllTests, "28 0000"},
      {"OS/2 2.x", [](ProbeAnswers& p) { p.dosMajor = 20; }, kMultitaskerOs2, kAllTests, "28 0000"},
      {"DOS 3", [](ProbeAnswers& p) { p.dosMajor = 3; }, kMultitaskerDos, kAllTests, "28 0000"},
      {"DOS 30", [](ProbeAnswers& p) { p.dosMajor = 30; }, kMultitaskerDos, kAllTests, "28 0000"},
  };
  for (const Case& c : cases) {
    gLowLevel = LowLevelState{};
    machine.probes = ProbeAnswers{};
    c.set(machine.probes);
    machine.interrupts.clear();
    EXPECT_EQ(DetectMultitasker(), c.kind) << c.name;
    EXPECT_EQ(machine.interrupts, c.probeCalls) << c.name;

    // Each release is one interrupt call, the same every time.
    machine.interrupts.clear();
    ReleaseTimeSlice();
    ReleaseTimeSlice();
    EXPECT_EQ(machine.interrupts, (Calls{c.release, c.release})) << c.name;

    // A second probe runs every test again, answers the same and keeps the release.
    machine.interrupts.clear();
    EXPECT_EQ(DetectMultitasker(), c.kind) << c.name;
    EXPECT_EQ(machine.interrupts, c.probeCalls) << c.name;
    machine.interrupts.clear();
    ReleaseTimeSlice();
    EXPECT_EQ(machine.interrupts, Calls{c.release}) << c.name;
  }
}

TEST_F(MultitaskerTest, AReleaseBeforeAnyProbeProbesAndGivesUpNothing) {
  machine.probes.desqviewVersion = 0x0200;
  ReleaseTimeSlice();
  EXPECT_EQ(machine.interrupts, FirstOf(2));
  EXPECT_EQ(machine.ticks, 0u);  // nothing was given up, so no time passed
  machine.interrupts.clear();
  ReleaseTimeSlice();
  EXPECT_EQ(machine.interrupts, Calls{"15 1000"});
}

// The releases hand the time slice back: on the test machine each is one sleep.
TEST_F(MultitaskerTest, EachReleaseSleepsOnce) {
  for (auto set : {+[](ProbeAnswers&) {}, +[](ProbeAnswers& p) { p.windows = true; },
                   +[](ProbeAnswers& p) { p.desqviewVersion = 1; }, +[](ProbeAnswers& p) { p.doubleDos = true; },
                   +[](ProbeAnswers& p) { p.pcMos = true; }}) {
    machine.probes = ProbeAnswers{};
    set(machine.probes);
    int16_t kind = DetectMultitasker();
    int sleeps = machine.sleeps;
    ReleaseTimeSlice();
    EXPECT_EQ(machine.sleeps, sleeps + 1) << kind;
  }
}
