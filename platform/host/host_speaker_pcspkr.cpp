// Owns: the PC speaker through the Linux input layer (the pcspkr driver's event device,
// EV_SND / SND_TONE events) and finding that device.
// Does not own: how long a tone lasts (HostSpeaker).
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_speaker_devices.h"

namespace tocsinet {

namespace {

// The speaker's device: udev's by-path link, else the event device that calls itself
// "PC Speaker".
std::string FindPcSpeaker() {
  std::string found;
  glob_t links{};
  if (glob("/dev/input/by-path/*-event-spkr", 0, nullptr, &links) == 0 && links.gl_pathc > 0) {
    found = links.gl_pathv[0];
  }
  globfree(&links);
  if (!found.empty()) return found;
  glob_t events{};
  if (glob("/dev/input/event*", 0, nullptr, &events) == 0) {
    for (size_t i = 0; i < events.gl_pathc && found.empty(); ++i) {
      int fd = open(events.gl_pathv[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) continue;
      char name[256] = {};
      if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0 && std::strcmp(name, "PC Speaker") == 0) {
        found = events.gl_pathv[i];
      }
      close(fd);
    }
  }
  globfree(&events);
  return found;
}

class PcSpeaker : public ToneDevice {
 public:
  explicit PcSpeaker(int fd) : fd_(fd) {}
  ~PcSpeaker() override {
    Send(0);
    close(fd_);
  }
  void Begin(int hertz, long long) override { Send(hertz > 0 ? hertz : 0); }
  void End() override { Send(0); }

 private:
  void Send(int hertz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hertz;
    ssize_t ignored = write(fd_, &event, sizeof event);
    (void)ignored;
  }
  int fd_;
};

}  // namespace

std::unique_ptr<ToneDevice> OpenPcSpeaker(const std::string& path, std::string& error) {
  std::string device = path.empty() ? FindPcSpeaker() : path;
  if (device.empty()) {
    error = "no PC speaker device under /dev/input";
    return nullptr;
  }
  int fd = open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = device + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PcSpeaker>(fd);
}

}  // namespace tocsinet
