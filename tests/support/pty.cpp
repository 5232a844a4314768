// Owns: the tests' pseudo-terminals.
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Opens a pseudo-terminal pair, sizes it before the slave is opened, and can make the slave raw. A
// failure at any step closes what was already open, so the object is either whole or empty. The
// closing functions set their descriptor to -1 and can therefore be called repeatedly and in
// either order.
bool Pty::Open(bool raw, int rows, int columns) {
  Close();
  master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    Close();
    return false;
  }
  path = ptsname(master);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
  slave = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    Close();
    return false;
  }
  // Raw mode turns off echo and output translation, so a line feed from the program reaches the
  // master without an added carriage return.
  if (raw) {
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  return true;
}

bool Pty::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return master >= 0 && ioctl(master, TIOCSWINSZ, &size) == 0;
}

void Pty::CloseSlave() {
  if (slave >= 0) close(slave);
  slave = -1;
}

void Pty::CloseMaster() {
  if (master >= 0) close(master);
  master = -1;
}

void Pty::Close() {
  CloseMaster();
  CloseSlave();
}

std::string ReadUntilMarker(int master, int writeEnd) {
  const std::string marker = "\x1b_end\x1b\\";
  EXPECT_EQ(write(writeEnd, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
  std::string got;
  // Only rounds that bring no data count towards the 5000 ms; data arriving does not set the count
  // back.
  for (int waited = 0; waited < 5000 && got.find(marker) == std::string::npos;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) {
      waited += 10;
      continue;
    }
    char buffer[8192];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else {
      // A hang-up answers every poll at once: count it as waiting, so the loop ends.
      waited += 10;
      usleep(10000);
    }
  }
  // Without a marker, find gives npos and substr returns everything received.
  return got.substr(0, got.find(marker));
}
