// The alarm where the sysop is: the tones the doors play, played by the sysop's program.
//
// Owns: the program's TOCSINET_SOUND (bell unless set: the sysop is often remote), one BEL
// on the sysop's terminal when a node's alarm starts (at most one a second, however often
// doors start alarms), and for every other setting the doors' tones, clamped to what an
// alarm plays, in order on a thread of their own, so the table and the keys never wait for
// a tone and the program's end cuts a tone short.
// Does not own: what plays a tone (platform/host/host_speaker.h) or when an alarm starts
// (the links report it).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tocsinet { class HostSpeaker; }

class AlarmSound {
 public:
  AlarmSound();
  ~AlarmSound();
  AlarmSound(const AlarmSound&) = delete;
  AlarmSound& operator=(const AlarmSound&) = delete;

  // setting: TOCSINET_SOUND's value (empty: bell); terminalFd: where the bell rings.
  void Configure(const std::string& setting, int terminalFd);
  // A node's alarm has started.
  void AlarmStarted();
  // A door played a tone.
  void Tone(int hertz, int ticks);

 private:
  void Play();
  bool bell_ = true;
  int terminalFd_ = -1;
  long long lastBellMs_ = 0;
  bool rang_ = false;
  // Closing the write end tells a tone being played to end now.
  int stopPipe_[2] = {-1, -1};
  int waitingTicks_ = 0;
  std::unique_ptr<tocsinet::HostSpeaker> speaker_;
  std::thread player_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<int, int>> tones_;
  bool stopping_ = false;
};
