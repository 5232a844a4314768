// Owns: the inherited descriptors, the connected-socket test and the same-stream test.
#include "platform/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace tocsinet {

namespace {

bool gInheritedNoted = false;
std::set<int>& Inherited() {
  static std::set<int> descriptors;
  return descriptors;
}

// The controlling terminal's device number, or 0 when there is none. Read with plain system
// calls: the C++ streams would bring the whole locale machinery into the door, which costs
// more start-up time and memory than the rest of the door together.
dev_t ControllingTerminal() {
  int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  ssize_t size = read(fd, text, sizeof text - 1);
  close(fd);
  if (size <= 0) return 0;
  text[size] = '\0';
  // The command name in parentheses may hold blanks: count the fields after its end. The
  // fifth after it (state, parent, group, session, terminal) is the terminal.
  char* field = std::strrchr(text, ')');
  if (field == nullptr) return 0;
  ++field;
  for (int skip = 0; skip < 4; ++skip) {
    while (*field == ' ') ++field;
    while (*field != ' ' && *field != '\0') ++field;
  }
  return static_cast<dev_t>(std::strtoll(field, nullptr, 10));
}

}  // namespace

void NoteInheritedDescriptors() {
  std::set<int>& open = Inherited();
  open.clear();
  gInheritedNoted = true;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    // Without /proc, ask each number a BBS could plausibly have passed.
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
    }
    return;
  }
  const int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    open.insert(static_cast<int>(fd));
  }
  closedir(folder);
}

bool IsConnectedSocket(int fd) {
  if (fd < 0) return false;
  if (gInheritedNoted && Inherited().count(fd) == 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  // A listening or never-connected socket has no peer, and cannot carry a caller.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

StreamIdentity IdentifyStream(int fd) {
  StreamIdentity identity;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return identity;
  identity.known = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.isCharDevice = S_ISCHR(info.st_mode);
  identity.rdev = info.st_rdev;
  // /dev/tty is whichever terminal controls the process.
  if (identity.isCharDevice && identity.rdev == makedev(5, 0)) identity.rdev = ControllingTerminal();
  return identity;
}

bool SameStream(const StreamIdentity& a, const StreamIdentity& b) {
  if (!a.known || !b.known) return false;
  if (a.isCharDevice && b.isCharDevice) return a.rdev != 0 && a.rdev == b.rdev;
  return a.device == b.device && a.inode == b.inode;
}

bool SameStream(int a, int b) { return SameStream(IdentifyStream(a), IdentifyStream(b)); }

bool IsControllingTerminal(int fd) {
  StreamIdentity identity = IdentifyStream(fd);
  return identity.isCharDevice && identity.rdev != 0 && identity.rdev == ControllingTerminal();
}

}  // namespace tocsinet
