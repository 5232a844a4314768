// Owns: the tests' own doors on a node's socket.
#include "tests/support/fake_door.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

using namespace tocsinet;

namespace {

constexpr int kBacklog = 16;

bool Bind(int fd, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

int ListenAt(const std::string& path, int backlog) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Nothing here removes an existing file at path, so a leftover socket file makes the bind fail
  // and the result -1.
  if (fd < 0 || !Bind(fd, path) || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
    // process.
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::array<uint8_t, kScreenBytes> BlankCells() {
  std::array<uint8_t, kScreenBytes> cells{};
  // A cell is two bytes: the character at the even offset, its attribute at the odd one.
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[static_cast<std::size_t>(i)] = ' ';
    cells[static_cast<std::size_t>(i) + 1] = 7;
  }
  return cells;
}

bool FakeDoor::Start(const std::string& path, const std::function<void(int client)>& serve,
                     const std::function<bool()>& become) {
  int passing[2], ready[2];
  if (pipe2(passing, O_CLOEXEC) != 0) return false;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(passing[0]);
    close(passing[1]);
    return false;
  }
  // Set before the fork because the child's copy is the one PassOn writes to; the parent drops its
  // own below.
  passOn_ = passing[1];
  pid_ = fork();
  if (pid_ == 0) {
    close(passing[0]);
    close(ready[0]);
    signal(SIGPIPE, SIG_IGN);
    int listening = -1;
    if (become) {
      listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      mode_t mask = umask(0);
      if (listening < 0 || !Bind(listening, path)) _exit(2);
      umask(mask);
      // Listening waits for become because Linux records the credentials a connecting client sees
      // at listen, so a user changed there is the one shown.
      if (!become() || listen(listening, kBacklog) != 0) _exit(3);
    } else {
      listening = ListenAt(path, kBacklog);
      if (listening < 0) _exit(2);
    }
    // Sent only once listening, so a client can connect as soon as Start returns true.
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) {
      int client = accept(listening, nullptr, nullptr);
      if (client < 0) continue;
      serve(client);
      close(client);
    }
  }
  close(passing[1]);
  passOn_ = -1;
  // With the parent's write end closed, a child that exits early gives the read below an end of
  // file, and Start answers false instead of hanging.
  close(ready[1]);
  passed_ = passing[0];
  // Lets Received drain what is there and return without waiting for the child.
  fcntl(passed_, F_SETFL, O_NONBLOCK);
  char byte = 0;
  bool started = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return started;
}

void FakeDoor::PassOn(const char* bytes, std::size_t count) const {
  if (write(passOn_, bytes, count) != static_cast<ssize_t>(count)) _exit(5);
}

const std::string& FakeDoor::Received() {
  char buffer[512];
  ssize_t n;
  while (passed_ >= 0 && (n = read(passed_, buffer, sizeof buffer)) > 0) {
    bytes_.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes_;
}

// The serving loop has no end of its own, hence the kill. Bytes not yet fetched by Received are
// lost with the pipe; those already collected stay.
void FakeDoor::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (passed_ >= 0) close(passed_);
  passed_ = -1;
}
