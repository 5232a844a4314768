// Owns: the inherited descriptors, the connected-socket test and the same-stream test.
#include "platform/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tocsinet {

namespace {

bool gInheritedNoted = false;

// Whether fd came with the exec. A descriptor marked close-on-exec cannot have (the exec
// would have closed it), and every descriptor the kit opens is marked: so an open one without
// the mark is one the door was started with. One call for the one number asked about; a
// listing of /proc/self/fd at every start cost a door 50 us before its first byte, the
// kernel making an inode for each entry.
bool Inherited(int fd) {
  int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && (!gInheritedNoted || (flags & FD_CLOEXEC) == 0);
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

void NoteInheritedDescriptors() { gInheritedNoted = true; }

bool IsConnectedSocket(int fd) {
  if (fd < 0) return false;
  if (!Inherited(fd)) return false;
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
