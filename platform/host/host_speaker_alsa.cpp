// Owns: a tone as a square wave on an ALSA playback device: opening it, its format, the
// samples, and recovering from the underruns between tones.
// Does not own: how long a tone lasts (HostSpeaker sleeps it out) or choosing the device.
//
// libasound is not linked: it is opened (dlopen) the first time an ALSA device is wanted, so
// a door that never plays through ALSA neither loads it nor pays for it at start-up, and a
// machine without it still runs the door (an ALSA setting is then reported as unusable).
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdarg>
#include <vector>

#include "platform/host/host_signals.h"
#include "platform/host/host_speaker_devices.h"

namespace tocsinet {

namespace {

// The few libasound routines used here, looked up once.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_strerror) strerror = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_sw_params_sizeof) swParamsSize = nullptr;
  decltype(&snd_pcm_sw_params_current) swParamsCurrent = nullptr;
  decltype(&snd_pcm_sw_params_set_start_threshold) swParamsSetStartThreshold = nullptr;
  decltype(&snd_pcm_sw_params) swParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// libasound, loaded at the first call; null (and why, in error) when it cannot be.
const AlsaLibrary* LoadAlsa(std::string& error) {
  static AlsaLibrary library;
  static bool tried = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    AlsaLibrary& a = library;
    if (handle == nullptr) {
      const char* why = dlerror();
      failure = "ALSA's library cannot be loaded (" + std::string(why != nullptr ? why : "?") + ")";
    } else if (!(Find(handle, "snd_lib_error_set_handler", a.setErrorHandler) &&
                 Find(handle, "snd_strerror", a.strerror) && Find(handle, "snd_pcm_open", a.open) &&
                 Find(handle, "snd_pcm_close", a.close) && Find(handle, "snd_pcm_drain", a.drain) &&
                 Find(handle, "snd_pcm_nonblock", a.nonblock) && Find(handle, "snd_pcm_set_params", a.setParams) &&
                 Find(handle, "snd_pcm_sw_params_sizeof", a.swParamsSize) &&
                 Find(handle, "snd_pcm_sw_params_current", a.swParamsCurrent) &&
                 Find(handle, "snd_pcm_sw_params_set_start_threshold", a.swParamsSetStartThreshold) &&
                 Find(handle, "snd_pcm_sw_params", a.swParams) && Find(handle, "snd_pcm_writei", a.writei) &&
                 Find(handle, "snd_pcm_recover", a.recover))) {
      const char* why = dlerror();
      failure = "ALSA's library lacks a routine (" + std::string(why != nullptr ? why : "?") + ")";
    }
  }
  if (!failure.empty()) {
    error = failure;
    return nullptr;
  }
  return &library;
}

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
  AlsaTone(const AlsaLibrary& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}
  ~AlsaTone() override {
    alsa_.drain(pcm_);
    alsa_.close(pcm_);
  }

  void Begin(int hertz, long long durationNs) override {
    auto frames = static_cast<size_t>(durationNs * static_cast<long long>(kRate) / 1000000000LL);
    // Above half the rate a square wave cannot be sampled: such a tone is silent, as is 0.
    double step = hertz > 0 && static_cast<unsigned>(hertz) < kRate / 2 ? static_cast<double>(hertz) / kRate : 0;
    // In pieces, so a long tone needs no more memory than a short one.
    // A SIGTERM (the BBS ending the door) cuts a long tone short: the signals that came are
    // read between two pieces, as no wait of the loop comes between them.
    for (DrainSignalWakeFd(); frames > 0 && !gTerminateSignal; DrainSignalWakeFd()) {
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
      snd_pcm_sframes_t n = alsa_.writei(pcm_, samples_.data() + done, frames - done);
      if (n >= 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      // An underrun after a pause between tones, or a suspend: start the stream again.
      if (++failures > 3 || alsa_.recover(pcm_, static_cast<int>(n), 1) < 0) return false;
    }
    return true;
  }

  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  std::vector<int16_t> samples_;
  double phase_ = 0;
};

}  // namespace

std::unique_ptr<ToneDevice> OpenAlsa(const std::string& device, std::string& error) {
  const AlsaLibrary* loaded = LoadAlsa(error);
  if (loaded == nullptr) {
    error = device + ": " + error;
    return nullptr;
  }
  const AlsaLibrary& alsa = *loaded;
  alsa.setErrorHandler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting, so a busy device fails at once instead of stalling the door.
  int result = alsa.open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    error = device + ": " + alsa.strerror(result);
    return nullptr;
  }
  alsa.nonblock(pcm, 0);
  result = alsa.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kLatencyMicros);
  if (result >= 0) {
    // Play from the first sample: a lone tone must not wait for the buffer to fill.
    std::vector<unsigned char> space(alsa.swParamsSize());
    auto* software = reinterpret_cast<snd_pcm_sw_params_t*>(space.data());
    result = alsa.swParamsCurrent(pcm, software);
    if (result >= 0) result = alsa.swParamsSetStartThreshold(pcm, software, 1);
    if (result >= 0) result = alsa.swParams(pcm, software);
  }
  if (result < 0) {
    error = device + ": " + alsa.strerror(result);
    alsa.close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaTone>(alsa, pcm);
}

}  // namespace tocsinet
