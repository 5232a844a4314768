// The speaker on the host.
//
// Owns: TOCSINET_SOUND (auto, pcspkr[:PATH], alsa[:DEVICE], bell, none, log:PATH) and
// playing a tone for its ticks, whatever plays it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tocsinet {

class HostConsole;

class HostSpeaker {
 public:
  HostSpeaker();
  ~HostSpeaker();
  // One owner of the tone device and the log: a speaker moved from is silent and closed.
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;
  HostSpeaker(HostSpeaker&& other) noexcept;
  HostSpeaker& operator=(HostSpeaker&& other) noexcept;
  void Configure(const std::string& setting, HostConsole* console);
  // Where the speaker's problems are told, for a program with no door's machine (the
  // sysop's, which keeps no log); a door's go to the machine's sysop and log. Before
  // Configure.
  void ReportTo(std::function<void(const std::string&)> report);
  // Sounds hertz for ticks BIOS ticks and returns when that time has passed.
  // A hang-up on hangUpFd (the caller's line; -1 for none), SIGHUP or SIGTERM ends the tone
  // at once.
  void Play(int hertz, int ticks, int hangUpFd = -1);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tocsinet
