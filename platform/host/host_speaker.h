// The speaker on the host.
//
// Owns: TOCSINET_SOUND (auto, pcspkr[:PATH], alsa[:DEVICE], bell, none, log:PATH) and
// playing a tone for its ticks, whatever plays it.
#pragma once

#include <string>

class HostConsole;

class HostSpeaker {
 public:
  HostSpeaker();
  ~HostSpeaker();
  void Configure(const std::string& setting, HostConsole* console);
  // Sounds hertz for ticks BIOS ticks and returns when that time has passed.
  void Play(int hertz, int ticks);
  void Close();

 private:
  struct Impl;
  Impl* impl_;
};
