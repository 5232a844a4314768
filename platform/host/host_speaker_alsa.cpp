// Owns: a tone as a square wave on an ALSA playback device: opening it, its format, the
// samples, and recovering from the underruns between tones.
// Does not own: how long a tone lasts (HostSpeaker sleeps it out) or choosing the device.
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <vector>

#include "platform/host/host_signals.h"
#include "platform/host/host_speaker_devices.h"

namespace {

constexpr unsigned kRate = 48000;
// Enough buffer for a tick's tone and some slack, little enough that the sound keeps up
// with the alarm's pace.
constexpr unsigned kLatencyMicros = 100000;
constexpr int16_t kAmplitude = 6000;
constexpr size_t kPieceFrames = 4800;

// ALSA reports problems on standard error, which may be the caller's screen: they come back
// as return codes anyway.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaTone : public ToneDevice {
 public:
  explicit AlsaTone(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaTone() override {
    snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
  }

  void Begin(int hertz, long long durationNs) override {
    auto frames = static_cast<size_t>(durationNs * static_cast<long long>(kRate) / 1000000000LL);
    // Above half the rate a square wave cannot be sampled: such a tone is silent, as is 0.
    double step = hertz > 0 && static_cast<unsigned>(hertz) < kRate / 2 ? static_cast<double>(hertz) / kRate : 0;
    // In pieces, so a long tone needs no more memory than a short one.
    // A SIGTERM (the BBS ending the door) cuts a long tone short.
    while (frames > 0 && !gTerminateSignal) {
      size_t piece = frames < kPieceFrames ? frames : kPieceFrames;
      samples_.resize(piece);
      for (int16_t& sample : samples_) {
        sample = step == 0 ? 0 : phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        phase_ += step;
        if (phase_ >= 1) phase_ -= 1;
      }
      if (!Write(piece)) return;
      frames -= piece;
    }
  }

 private:
  bool Write(size_t frames) {
    size_t done = 0;
    int failures = 0;
    while (done < frames) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples_.data() + done, frames - done);
      if (n >= 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      // An underrun after a pause between tones, or a suspend: start the stream again.
      if (++failures > 3 || snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
    }
    return true;
  }

  snd_pcm_t* pcm_;
  std::vector<int16_t> samples_;
  double phase_ = 0;
};

}  // namespace

std::unique_ptr<ToneDevice> OpenAlsa(const std::string& device, std::string& error) {
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting, so a busy device fails at once instead of stalling the door.
  int result = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    error = device + ": " + snd_strerror(result);
    return nullptr;
  }
  snd_pcm_nonblock(pcm, 0);
  result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kLatencyMicros);
  if (result >= 0) {
    // Play from the first sample: a lone tone must not wait for the buffer to fill.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    result = snd_pcm_sw_params_current(pcm, software);
    if (result >= 0) result = snd_pcm_sw_params_set_start_threshold(pcm, software, 1);
    if (result >= 0) result = snd_pcm_sw_params(pcm, software);
  }
  if (result < 0) {
    error = device + ": " + snd_strerror(result);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaTone>(pcm);
}
