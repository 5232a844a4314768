// Owns: the speaker on the host (silent until the sound devices land).
#include "platform/host/host_speaker.h"

#include <time.h>

struct HostSpeaker::Impl {};

HostSpeaker::HostSpeaker() : impl_(nullptr) {}
HostSpeaker::~HostSpeaker() { Close(); }
void HostSpeaker::Configure(const std::string&, HostConsole*) {}
void HostSpeaker::Play(int, int ticks) {
  if (ticks <= 0) return;
  long long micros = static_cast<long long>(ticks) * 65536LL * 1000000LL / 1193180LL;
  timespec t{static_cast<time_t>(micros / 1000000), static_cast<long>((micros % 1000000) * 1000)};
  while (nanosleep(&t, &t) != 0) {
  }
}
void HostSpeaker::Close() {}
