// The alarms: the internal noise maker, the external one and the blacklist tones.
#include "alert/alarms/alarms.h"

#include <set>
#include <vector>

#include "alert/alert_state.h"
#include "tests/support/alert_test.h"

using namespace tocsinet;

namespace {

// Adds nothing to AlertKitTest but the suite's name; the tests work through its machine, which
// records tones, commands and sent text and counts ticks.
class AlertAlarmsTest : public AlertKitTest {};

TEST_F(AlertAlarmsTest, InternalNoisePlaysThirtyTonesBetween200And399) {
  // Gathered over all five seeds. One run gives at most 30 different pitches, so passing the check
  // for more than 50 also shows that different seeds give different runs.
  std::set<int> heard;
  for (uint32_t seed : {0u, 1u, 12345u, 1573039u, 0xFFFFFFFFu}) {
    machine.tones.clear();
    // Starts each round from the same state, so that the seed alone decides the tones.
    gNoise = NoiseState{};
    SeedNoise(seed);
    uint32_t before = machine.ticks;
    InternalNoise();
    ASSERT_EQ(machine.tones.size(), 30u) << seed;
    for (const Tone& tone : machine.tones) {
      EXPECT_GE(tone.hertz, 200);
      EXPECT_LE(tone.hertz, 399);
      EXPECT_EQ(tone.ticks, 1);
      heard.insert(tone.hertz);
    }
    // Thirty tones of one tick each take exactly 30 ticks, so there is no pause between them.
    EXPECT_EQ(machine.ticks - before, 30u);
  }
  // Random, not one tone over and over.
  EXPECT_GT(heard.size(), 50u);
}

TEST_F(AlertAlarmsTest, RandomNumbersStayBelowOne) {
  SeedNoise(7);
  float lowest = 1, highest = 0;
  for (int i = 0; i < 100000; ++i) {
    float r = NextRandom();
    ASSERT_GE(r, 0.0f);
    // Zero is allowed but one is not. The assertion ends the test at the first bad number instead
    // of reporting thousands.
    ASSERT_LT(r, 1.0f);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  // An even spread puts about 1000 of the 100000 numbers in each outer hundredth, so an empty end
  // means a skewed generator.
  EXPECT_LT(lowest, 0.01f);
  EXPECT_GT(highest, 0.99f);
}

TEST_F(AlertAlarmsTest, LocalKeyStopsTheNoiseAfterTheCurrentToneAndIsTaken) {
  SeedNoise(99);
  // The key is waiting before the noise begins, yet one tone still plays: a key ends the run only
  // after a tone.
  machine.QueueText("x");
  InternalNoise();
  EXPECT_EQ(machine.tones.size(), 1u);
  EXPECT_TRUE(machine.keys.empty());

  // A key that arrives during the fifth tone ends the run after it; an extended key is one
  // key and goes whole.
  machine.tones.clear();
  gNoise = NoiseState{};
  machine.At(machine.ticks + 5, [&] { machine.QueueExtended(59); });
  InternalNoise();
  EXPECT_EQ(machine.tones.size(), 5u);
  EXPECT_TRUE(machine.keys.empty());
}

TEST_F(AlertAlarmsTest, CallerKeysDoNotStopTheNoise) {
  StartSession("1", "1");
  SeedNoise(3);
  machine.FeedCaller("xxxxxxxx");
  InternalNoise();
  // Eight keys wait on the caller's side and all 30 tones still play, so only the local keyboard
  // can stop the noise.
  EXPECT_EQ(machine.tones.size(), 30u);
}

TEST_F(AlertAlarmsTest, BlacklistTonesRiseFifteenTimes) {
  machine.QueueText("x");  // cannot be cut short
  BlacklistTones();
  ASSERT_EQ(machine.tones.size(), 45u);
  // Fifteen rises of three tones make 45; the remainder of i by 3 picks the pitch, so tone 4 is
  // 260.
  for (std::size_t i = 0; i < 45; ++i) {
    EXPECT_EQ(machine.tones[i], (Tone{i % 3 == 0 ? 220 : i % 3 == 1 ? 260 : 300, 1})) << i;
  }
  // The key is still queued: these tones neither stop for it nor take it, unlike the internal
  // noise.
  EXPECT_EQ(machine.keys.size(), 1u);
}

TEST_F(AlertAlarmsTest, ExternalNoiseRunsTheCommandLineAsItIs) {
  StartSession("0");
  // Blank and empty commands are passed on unchanged too, and 124 characters is the longest length
  // accepted.
  for (const std::string& command :
       std::vector<std::string>{"C:\\NOISE\\BEEP.EXE /LOUD", "   ", "", std::string(124, 'A')}) {
    machine.commands.clear();
    machine.onCommand = [](const std::string&) { return 3; };  // its status does not matter
    EXPECT_FALSE(Ends([&] { ExternalNoise(command); })) << command;
    ASSERT_EQ(machine.commands.size(), 1u);
    EXPECT_EQ(machine.commands[0], command);
  }
}

TEST_F(AlertAlarmsTest, ExternalNoiseThatCannotRunEndsWithAMessage) {
  StartSession("1", "0");
  machine.onCommand = [](const std::string&) { return -1; };
  uint32_t before = machine.ticks;
  EXPECT_TRUE(Ends([&] { ExternalNoise("BEEP.EXE"); }));
  EXPECT_NE(machine.sent.find("Cannot Start The Command Interpreter For: BEEP.EXE\r\n"), std::string::npos);
  EXPECT_GE(machine.ticks - before, 36u);
  EXPECT_EQ(machine.endStatus, 0);

  // A call of its own: nothing is sent once a call has ended.
  StartSession("1", "0");
  machine.sent.clear();
  machine.commands.clear();
  machine.endStatus.reset();
  EXPECT_TRUE(Ends([&] { ExternalNoise(std::string(125, 'A')); }));
  EXPECT_TRUE(machine.commands.empty());
  EXPECT_NE(machine.sent.find("Noise Maker Command In TOCSINET.CFG Is Over 124 Characters!\r\n"),
            std::string::npos);
  EXPECT_EQ(machine.endStatus, 0);
}

}  // namespace

// A notifier may carry a key in its arguments: the line everyone sees names the program only.
TEST_F(AlertAlarmsTest, AFailedNoiseMakerShowsItsProgramButNotItsArguments) {
  StartSession("1", "0");
  machine.onCommand = [](const std::string&) { return -1; };
  EXPECT_TRUE(Ends([&] { ExternalNoise("NOTIFY.SH --TOKEN=SECRET123"); }));
  // The line break directly after the program's name is part of the match, so nothing may follow
  // the name.
  EXPECT_NE(machine.sent.find("Cannot Start The Command Interpreter For: NOTIFY.SH\r\n"), std::string::npos);
  EXPECT_EQ(machine.sent.find("SECRET123"), std::string::npos);
}

// The caller's details reach the noise maker in its environment, never in its command line.
TEST_F(AlertAlarmsTest, TheNoiseMakerGetsTheCallerInItsEnvironment) {
  StartSession("1", "0");
  gAlert.bbsCaller.alertName = "JOHN SMITH; RM -RF /";
  gAlert.bbsCaller.location = "Springfield";
  gAlert.bbsCaller.securityLevel = "50";
  EXPECT_FALSE(Ends([&] { ExternalNoise("NOTIFY.SH"); }));
  ASSERT_EQ(machine.commands.size(), 1u);
  // The name holds characters a shell would act on; the command must stay exactly as configured,
  // with none of the caller's text added.
  EXPECT_EQ(machine.commands[0], "NOTIFY.SH");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"TOCSINET_CALLER_NAME", "JOHN SMITH; RM -RF /"},
      {"TOCSINET_CALLER_LOCATION", "Springfield"},
      {"TOCSINET_CALLER_LEVEL", "50"}};
  // Compares the whole list, so order counts and an extra variable would fail the test.
  EXPECT_EQ(machine.childEnvironment, expected);
}
