// Owns: the sysop's program's sound: the bell, or the doors' tones on a player thread.
#include "sysop/alarm_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptors.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_speaker.h"

using namespace tocsinet;

namespace {

// Tones waiting beyond this are dropped: many nodes alarming at once would otherwise keep
// the speaker busy long after their alarms ended.
constexpr std::size_t kMostWaitingTones = 256;
// Nor more than this much sound waits to be played (five seconds).
constexpr int kMostWaitingTicks = 91;
// An alarm's tones are a tick or two long and within the PC speaker's range; a door that
// asks for more is held to it, so no door can make the sysop's program ring for an hour.
constexpr int kLongestToneTicks = 18;
constexpr int kLowestHertz = 37, kHighestHertz = 32767;
// However many alarms start, the sysop's terminal rings at most once in this time.
constexpr long long kBellIntervalMs = 1000;

}  // namespace

AlarmSound::AlarmSound() = default;

AlarmSound::~AlarmSound() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (stopPipe_[1] >= 0) close(stopPipe_[1]);
  if (player_.joinable()) player_.join();
  if (stopPipe_[0] >= 0) close(stopPipe_[0]);
}

void AlarmSound::Configure(const std::string& setting, int terminalFd) {
  terminalFd_ = terminalFd;
  bell_ = setting.empty() || setting == "bell";
  if (bell_) return;
  speaker_ = std::make_unique<HostSpeaker>();
  // A setting that cannot be used is said on standard error, unless that is the terminal
  // the room is drawn on: there it would be written over the picture.
  speaker_->ReportTo([terminalFd](const std::string& problem) {
    if (terminalFd >= 0 && SameStream(2, terminalFd)) return;
    std::string line = "tocsinet: " + problem + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
  });
  speaker_->Configure(setting, nullptr);
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
  player_ = std::thread([this] { Play(); });
}

void AlarmSound::AlarmStarted() {
  if (!bell_ || terminalFd_ < 0) return;
  long long now = HostMonotonicMs();
  if (rang_ && now - lastBellMs_ < kBellIntervalMs) return;
  rang_ = true;
  lastBellMs_ = now;
  ssize_t ignored = write(terminalFd_, "\a", 1);
  (void)ignored;
}

void AlarmSound::Tone(int hertz, int ticks) {
  if (bell_ || hertz <= 0 || ticks <= 0) return;
  hertz = hertz < kLowestHertz ? kLowestHertz : hertz > kHighestHertz ? kHighestHertz : hertz;
  ticks = ticks > kLongestToneTicks ? kLongestToneTicks : ticks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tones_.size() >= kMostWaitingTones || waitingTicks_ + ticks > kMostWaitingTicks) return;
    tones_.emplace_back(hertz, ticks);
    waitingTicks_ += ticks;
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
    waitingTicks_ -= tone.second;
    lock.unlock();
    speaker_->Play(tone.first, tone.second, stopPipe_[0]);
    lock.lock();
  }
}
