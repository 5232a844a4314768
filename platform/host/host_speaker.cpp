// Owns: the speaker setting (TOCSINET_SOUND), choosing what plays a tone, the console's bell,
// the tone log, and making every tone last its ticks whatever plays it.
// Does not own: the PC speaker and ALSA devices themselves (host_speaker_pcspkr.cpp,
// host_speaker_alsa.cpp).
#include "platform/host/host_speaker.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "platform/file_writes.h"
#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"
#include "platform/host/host_log.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_speaker_devices.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

// Auto is decided at the first tone, so a door that sounds none opens no device for it.
enum class Sound { None, Auto, PcSpeaker, Alsa, Bell, Log };

// The bell is a poor speaker: a run of tones rings it once a second, not once a tone.
constexpr long long kBellIntervalMs = 1000;

// A BIOS tick is 65536 / 1193180 seconds, that is 3276800000000 / 59659 nanoseconds. The
// whole multiples of 59659 ticks and the rest are scaled apart, so every product fits in 64
// bits (the largest int of ticks would overflow it at once) and the result is the exact
// floor, on 32-bit hosts too, which have no 128-bit integer.
long long TicksToNs(int ticks) {
  if (ticks <= 0) return 0;
  constexpr long long kNsPerPeriod = 3276800000000LL;  // 59659 ticks
  constexpr long long kTicksPerPeriod = 59659;
  const long long whole = ticks / kTicksPerPeriod;
  const long long rest = ticks % kTicksPerPeriod;
  return whole * kNsPerPeriod + rest * kNsPerPeriod / kTicksPerPeriod;
}

// Sleeps until deadline in the host's loop, every source served meanwhile. The BBS ending the
// door (SIGTERM) or the caller hanging up (SIGHUP, or a hang-up on hangUpFd, the caller's
// line) cuts it short, so that an alarm never plays on for a caller who has gone; the
// signals' descriptor is one of the loop's sources, so a signal that comes between the look
// at the flags and the wait still ends it at once.
void SleepUntil(const timespec& deadline, int hangUpFd) {
  const long long end = static_cast<long long>(deadline.tv_sec) * 1000000000LL + deadline.tv_nsec;
  EventLoop& loop = TheEventLoop();
  bool hungUp = false;
  std::optional<EventLoop::Scoped> line;
  if (hangUpFd >= 0) {
    line.emplace(loop, hangUpFd, POLLRDHUP, [&hungUp](short revents) {
      if ((revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp = true;
    });
  }
  loop.RunUntil([&hungUp] { return hungUp || gTerminateSignal || gHangupSignal; }, end);
}

}  // namespace

struct HostSpeaker::Impl {
  Sound sound = Sound::None;
  std::string alsaDevice;  // opened at the first tone, so nothing is held before one sounds
  bool alsaFailed = false;
  std::unique_ptr<ToneDevice> device;
  int logFd = -1;
  std::string logPath;
  bool logShortSaid = false;
  HostConsole* console = nullptr;
  std::function<void(const std::string&)> report;  // empty: the machine's sysop and log
  long long lastBellMs = -kBellIntervalMs;

  // The speaker, else the sound card, else the bell: whichever this machine has.
  void ChooseAutomatically() {
    std::string error;
    if ((device = OpenPcSpeaker("", error))) {
      sound = Sound::PcSpeaker;
    } else if ((device = OpenAlsa("default", error))) {
      sound = Sound::Alsa;
      alsaDevice = "default";
    } else {
      sound = Sound::Bell;
    }
  }

  void Report(const std::string& setting, const std::string& problem) {
    Tell("TOCSINET_SOUND=" + setting + ": " + problem + "; tones are silent", false);
  }

  void Tell(const std::string& problem, bool logged) {
    if (report) {
      report(problem);
      return;
    }
    if (logged) WriteHostLog(problem);
    CurrentMachine().ReportToSysop(problem);
  }
};

HostSpeaker::HostSpeaker() : impl_(std::make_unique<Impl>()) {}

HostSpeaker::~HostSpeaker() { Close(); }

HostSpeaker::HostSpeaker(HostSpeaker&& other) noexcept = default;

HostSpeaker& HostSpeaker::operator=(HostSpeaker&& other) noexcept {
  if (this != &other) {
    Close();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

void HostSpeaker::ReportTo(std::function<void(const std::string&)> report) { impl_->report = std::move(report); }

void HostSpeaker::Configure(const std::string& setting, HostConsole* console) {
  Close();
  Impl& s = *impl_;
  s.console = console;
  std::string error;
  if (setting.empty() || setting == "auto") {
    s.sound = Sound::Auto;
  } else if (setting == "pcspkr" || setting.rfind("pcspkr:", 0) == 0) {
    std::string path = setting.size() > 7 ? setting.substr(7) : "";
    if ((s.device = OpenPcSpeaker(path, error))) s.sound = Sound::PcSpeaker;
    else s.Report(setting, error);
  } else if (setting == "alsa" || setting.rfind("alsa:", 0) == 0) {
    std::string name = setting.size() > 5 ? setting.substr(5) : "default";
    // Tried once now, so a wrong name is reported at the start and not at the first alarm.
    if (std::unique_ptr<ToneDevice> probe = OpenAlsa(name, error)) {
      s.sound = Sound::Alsa;
      s.alsaDevice = name;
    } else {
      s.Report(setting, error);
    }
  } else if (setting == "bell") {
    s.sound = Sound::Bell;
  } else if (setting == "none") {
    s.sound = Sound::None;
  } else if (setting.rfind("log:", 0) == 0 && setting.size() > 4) {
    s.logPath = setting.substr(4);
    s.logFd = OpenForAppendSafely(s.logPath, 0644);
    if (s.logFd >= 0) s.sound = Sound::Log;
    else s.Report(setting, std::strerror(errno));
  } else {
    s.Report(setting, "not one of auto, pcspkr[:PATH], alsa[:DEVICE], bell, none, log:PATH");
  }
}

void HostSpeaker::Play(int hertz, int ticks, int hangUpFd) {
  Impl& s = *impl_;
  long long durationNs = TicksToNs(ticks);
  timespec deadline = AddNs(HostMonotonicNow(), durationNs);
  if (s.sound == Sound::Auto) s.ChooseAutomatically();
  switch (s.sound) {
    case Sound::Log:
      // A line the file cannot take whole (a full disk) leaves nothing of itself behind.
      if (!AppendWhole(s.logFd, std::to_string(hertz) + " " + std::to_string(ticks) + "\n") && !s.logShortSaid) {
        s.logShortSaid = true;
        const std::string problem = "TOCSINET_SOUND=log:" + s.logPath + ": the tone log cannot take a whole line (" +
                                    std::strerror(errno) + "): tones that do not fit are left out";
        s.Tell(problem, true);
      }
      break;
    case Sound::Bell: {
      long long now = HostMonotonicMs();
      if (hertz > 0 && ticks > 0 && s.console != nullptr && s.console->Present() &&
          now - s.lastBellMs >= kBellIntervalMs) {
        s.lastBellMs = now;
        ssize_t ignored = write(s.console->InputFd(), "\a", 1);
        (void)ignored;
      }
      break;
    }
    case Sound::Alsa:
      if (!s.device && !s.alsaFailed) {
        std::string error;
        s.device = OpenAlsa(s.alsaDevice, error);
        // A device that went away is not tried again for every tone.
        s.alsaFailed = !s.device;
      }
      [[fallthrough]];
    case Sound::PcSpeaker:
      if (s.device && ticks > 0) s.device->Begin(hertz, durationNs);
      break;
    case Sound::None:
    case Sound::Auto:
      break;
  }
  SleepUntil(deadline, hangUpFd);
  if (s.device && ticks > 0 && (s.sound == Sound::PcSpeaker || s.sound == Sound::Alsa)) s.device->End();
}

void HostSpeaker::Close() {
  if (!impl_) return;
  Impl& s = *impl_;
  s.device.reset();
  if (s.logFd >= 0) close(s.logFd);
  s.logFd = -1;
  s.logShortSaid = false;
  s.sound = Sound::None;
  s.alsaFailed = false;
}

}  // namespace tocsinet
