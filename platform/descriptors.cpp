// Owns: the inherited descriptors, the connected-socket test and the same-stream test.
#include "platform/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

bool gInheritedNoted = false;
std::set<int>& Inherited() {
  static std::set<int> descriptors;
  return descriptors;
}

// The controlling terminal's device number, or 0 when there is none.
dev_t ControllingTerminal() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks: count the fields after its end.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string state, parent, group, session;
  long long ttyNumber = 0;
  fields >> state >> parent >> group >> session >> ttyNumber;
  return static_cast<dev_t>(ttyNumber);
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
