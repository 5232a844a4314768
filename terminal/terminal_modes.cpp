// Owns: the raw-mode builder, the SIGTTOU guard and guarded mode changes.
#include "terminal/terminal_modes.h"

#include <pthread.h>

#include <cerrno>

namespace tocsinet {

termios BuildRawModes(const termios& saved, const RawModeChoice& choice) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | IMAXBEL | IUCLC);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  if (choice.xonXoff) raw.c_iflag |= IXON | IXOFF;
  if (choice.setHardwareFlow) {
    if (choice.rtsCts) {
      raw.c_cflag |= CRTSCTS;
    } else {
      raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
  }
  if (choice.eightBits) {
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
  }
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TerminalStopGuard::TerminalStopGuard() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

TerminalStopGuard::~TerminalStopGuard() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int SetTerminalModes(int fd, const termios& modes) {
  TerminalStopGuard guard;
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace tocsinet
