// Owns: the sysop's program's sound: the bell, or the doors' tones on a player thread.
#include "sysop/alarm_sound.h"

#include <unistd.h>

#include "platform/host/host_speaker.h"

namespace {

// Tones waiting beyond this are dropped: many nodes alarming at once would otherwise keep
// the speaker busy long after their alarms ended.
constexpr std::size_t kMostWaitingTones = 256;

}  // namespace

AlarmSound::AlarmSound() = default;

AlarmSound::~AlarmSound() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (player_.joinable()) player_.join();
}

void AlarmSound::Configure(const std::string& setting, int terminalFd) {
  terminalFd_ = terminalFd;
  bell_ = setting.empty() || setting == "bell";
  if (bell_) return;
  speaker_ = std::make_unique<HostSpeaker>();
  speaker_->Configure(setting, nullptr);
  player_ = std::thread([this] { Play(); });
}

void AlarmSound::AlarmStarted() {
  if (!bell_ || terminalFd_ < 0) return;
  ssize_t ignored = write(terminalFd_, "\a", 1);
  (void)ignored;
}

void AlarmSound::Tone(int hertz, int ticks) {
  if (bell_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tones_.size() >= kMostWaitingTones) return;
    tones_.emplace_back(hertz, ticks);
  }
  wake_.notify_one();
}

void AlarmSound::Play() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tones_.empty(); });
    if (stopping_) return;
    std::pair<int, int> tone = tones_.front();
    tones_.pop_front();
    lock.unlock();
    speaker_->Play(tone.first, tone.second);
    lock.lock();
  }
}
