// Owns: the caller's terminal modes, handshake, DCD and DTR.
#include "platform/host/line_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/host_signals.h"

namespace {

// tcsetattr from a background process group would stop the door with SIGTTOU; a door the
// BBS started in the background still needs its line in raw mode.
int SetModes(int fd, const termios& modes) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  sigaction(SIGTTOU, &previous, nullptr);
  return result;
}

}  // namespace

bool LineTerminal::MakeRaw(int fd, int handshake, bool setHardwareFlow) {
  Restore();
  termios modes{};
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &modes) != 0) return false;
  saved_ = modes;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY | IMAXBEL | IUCLC);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  if ((handshake & 1) != 0) modes.c_iflag |= IXON | IXOFF;
  if (setHardwareFlow) {
    if ((handshake & 2) != 0) {
      modes.c_cflag |= CRTSCTS;
    } else {
      modes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
  }
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (SetModes(fd, modes) != 0) return false;
  fd_ = fd;
  remembered_ = RememberTerminalModes(fd_, saved_, nullptr);
  return true;
}

void LineTerminal::Restore() {
  if (fd_ < 0) return;
  ForgetTerminalModes(remembered_);
  remembered_ = -1;
  SetModes(fd_, saved_);
  fd_ = -1;
}

int LineTerminal::CarrierDetect(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0 || (modes.c_cflag & CLOCAL) != 0) return -1;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return -1;
  return (lines & TIOCM_CD) != 0 ? 1 : 0;
}

void LineTerminal::SetDtr(int fd, bool on) {
  int bits = TIOCM_DTR;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}
