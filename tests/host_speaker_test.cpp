// The speaker on the host: every setting takes a tone's time, the tone log, the square
// wave on an ALSA device (ALSA's file plugin, so no sound card is needed), the console's
// bell, and settings that cannot work.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host_console.h"
#include "platform/host/host_speaker.h"
#include "platform/testmachine/test_machine.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

constexpr double kTickSeconds = 65536.0 / 1193180.0;

class SpeakerTest : public FolderTest {
 protected:
  // Plays the tones and answers how long that took, in seconds.
  double Time(HostSpeaker& speaker, const std::vector<std::pair<int, int>>& tones) {
    auto start = std::chrono::steady_clock::now();
    for (auto [hertz, ticks] : tones) speaker.Play(hertz, ticks);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  TestMachine machine;  // takes the messages for the sysop
};

TEST_F(SpeakerTest, LogHasOneLinePerTone) {
  std::string log = folder + "/tones.log";
  HostSpeaker speaker;
  speaker.Configure("log:" + log, nullptr);
  Time(speaker, {{220, 1}, {260, 1}, {300, 2}});
  speaker.Close();
  EXPECT_EQ(ReadWholeFile(log), "220 1\n260 1\n300 2\n");

  // A second run appends.
  speaker.Configure("log:" + log, nullptr);
  speaker.Play(399, 1);
  speaker.Close();
  EXPECT_EQ(ReadWholeFile(log), "220 1\n260 1\n300 2\n399 1\n");
  EXPECT_TRUE(machine.sysopReports.empty());
}

// Whatever plays it (or nothing), a tone lasts its ticks, so the alarms keep their pace.
TEST_F(SpeakerTest, EveryToneLastsItsTicks) {
  const std::vector<std::string> settings = {
      "none", "bell", "log:" + folder + "/t.log", "alsa:file:'" + folder + "/t.raw',raw", "auto",
      "no-such-setting"};
  for (const std::string& setting : settings) {
    HostSpeaker speaker;
    speaker.Configure(setting, nullptr);
    double took = Time(speaker, {{220, 1}, {260, 1}, {300, 1}, {0, 2}});
    EXPECT_GE(took, 5 * kTickSeconds) << setting;
  }
}

// The square wave's frequency, counted from the samples ALSA's file plugin wrote.
TEST_F(SpeakerTest, AlsaPlaysASquareWaveOfTheFrequency) {
  std::string raw = folder + "/tone.raw";
  HostSpeaker speaker;
  speaker.Configure("alsa:file:'" + raw + "',raw", nullptr);
  ASSERT_TRUE(machine.sysopReports.empty()) << machine.sysopReports.front();
  speaker.Play(440, 4);
  speaker.Play(880, 4);
  speaker.Close();

  std::string bytes = ReadWholeFile(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  const double rate = 48000;
  const double toneSeconds = 4 * kTickSeconds;
  ASSERT_NEAR(static_cast<double>(samples.size()), 2 * toneSeconds * rate, 4) << "48 kHz mono, 16 bits";
  auto crossings = [&](size_t from, size_t to) {
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) {
      if ((samples[i - 1] < 0) != (samples[i] < 0)) ++count;
    }
    return count;
  };
  size_t half = samples.size() / 2;
  // Two zero crossings a period.
  EXPECT_NEAR(crossings(0, half) / (2 * toneSeconds), 440, 440 * 0.03);
  EXPECT_NEAR(crossings(half, samples.size()) / (2 * toneSeconds), 880, 880 * 0.03);
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1000) << "audible";
}

TEST_F(SpeakerTest, BellRingsAtMostOnceASecond) {
  Pty terminal;  // its slave writes the end marker below
  ASSERT_TRUE(terminal.Open());
  setenv("TOCSINET_CONSOLE", terminal.path.c_str(), 1);
  HostConsole console;
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());

  HostSpeaker speaker;
  speaker.Configure("bell", &console);
  // The blacklist alarm: 45 one-tick tones, about 2.5 seconds.
  std::vector<std::pair<int, int>> alarm;
  for (int i = 0; i < 15; ++i) alarm.insert(alarm.end(), {{220, 1}, {260, 1}, {300, 1}});
  double took = Time(speaker, alarm);
  console.Close();

  // Everything the console sent.
  std::string sent = ReadUntilMarker(terminal.master, terminal.slave);
  long bells = std::count(sent.begin(), sent.end(), '\a');
  EXPECT_GE(bells, 1);
  EXPECT_LE(bells, static_cast<long>(took) + 1) << "in " << took << " s";
}

TEST_F(SpeakerTest, SettingsThatCannotWorkAreReported) {
  const std::vector<std::string> settings = {"beep", "log:" + folder + "/no/such/folder/x", "pcspkr:/no/such/device",
                                             "alsa:no_such_pcm_device"};
  for (const std::string& setting : settings) {
    machine.sysopReports.clear();
    HostSpeaker speaker;
    speaker.Configure(setting, nullptr);
    ASSERT_EQ(machine.sysopReports.size(), 1u) << setting;
    EXPECT_EQ(machine.sysopReports[0].rfind("TOCSINET_SOUND=" + setting + ": ", 0), 0u) << machine.sysopReports[0];
    speaker.Play(440, 1);  // silent, and no harm done
  }
  // The defaults never complain: they fall back to what the machine has.
  machine.sysopReports.clear();
  HostSpeaker speaker;
  speaker.Configure("auto", nullptr);
  EXPECT_TRUE(machine.sysopReports.empty());
}

}  // namespace
