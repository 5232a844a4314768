// Owns: the caller's terminal modes, handshake, DCD and DTR.
#include "platform/host/line_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/host_signals.h"
#include "terminal/terminal_modes.h"

namespace tocsinet {

bool LineTerminal::MakeRaw(int fd, int handshake, bool setHardwareFlow) {
  Restore();
  termios modes{};
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &modes) != 0) return false;
  saved_ = modes;
  RawModeChoice choice;
  choice.xonXoff = (handshake & 1) != 0;
  choice.setHardwareFlow = setHardwareFlow;
  choice.rtsCts = (handshake & 2) != 0;
  // A door started by the BBS in the background still needs its line in raw mode.
  if (SetTerminalModes(fd, BuildRawModes(modes, choice)) != 0) return false;
  fd_ = fd;
  remembered_ = RememberTerminalModes(fd_, saved_, nullptr);
  return true;
}

void LineTerminal::Restore() {
  if (fd_ < 0) return;
  ForgetTerminalModes(remembered_);
  remembered_ = -1;
  SetTerminalModes(fd_, saved_);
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

}  // namespace tocsinet
