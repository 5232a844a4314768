// The devices that can sound a tone on the host, behind one small interface.
//
// Owns: the interface between the speaker (which keeps the time) and what makes the sound.
// Does not own: the tone's length (HostSpeaker sleeps it out) or the setting.
#pragma once

#include <memory>
#include <string>

namespace tocsinet {

class ToneDevice {
 public:
  virtual ~ToneDevice() = default;
  // Starts hertz sounding for about durationNs; may return before it has sounded.
  virtual void Begin(int hertz, long long durationNs) = 0;
  // The tone's time is up.
  virtual void End() {}
};

// The PC speaker's input event device: path, or found under /dev/input when empty. Answers
// null (and why, in error) when it cannot be opened for writing.
std::unique_ptr<ToneDevice> OpenPcSpeaker(const std::string& path, std::string& error);
// A square wave on an ALSA playback device ("default", a card, or any PCM definition).
std::unique_ptr<ToneDevice> OpenAlsa(const std::string& device, std::string& error);

}  // namespace tocsinet
