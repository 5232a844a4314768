// Owns: the rule every file the door writes follows.
#include "platform/file_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace {

// Links followed from the name given to the file written, at most (as the kernel's own
// limit for a path's last part is far above anything a sysop sets up).
constexpr int kMaxLinks = 8;

// A descriptor closed when it goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The file a write goes to: its folder, held open so that the checks and the write are
// about the same folder, and its name there.
struct WriteTarget {
  OwnedFd folder;
  std::string name;
  bool exists = false;
  struct stat status {};
};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

bool Refuse(int error) {
  errno = error;
  return false;
}

// Follows path to the file a write may go to, by the rule above; false (errno EPERM for a
// refusal) when there is none.
bool FindWriteTarget(std::string path, WriteTarget& target) {
  const uid_t self = geteuid();
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::string folderPath, name;
    SplitPath(path, folderPath, name);
    if (name.empty() || name == "." || name == "..") return Refuse(EISDIR);
    OwnedFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return false;
    struct stat st {};
    if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A new file only where the name itself is: a dangling link makes none.
      if (errno != ENOENT || hop > 0) return Refuse(EPERM);
      target.folder = std::move(folder);
      target.name = name;
      target.exists = false;
      return true;
    }
    if (S_ISREG(st.st_mode)) {
      // The file in the named folder is the door's to write; one reached through a link only
      // when it is the door's own.
      if (hop > 0 && st.st_uid != self) return Refuse(EPERM);
      target.folder = std::move(folder);
      target.name = name;
      target.exists = true;
      target.status = st;
      return true;
    }
    if (!S_ISLNK(st.st_mode) || st.st_uid != self) return Refuse(EPERM);
    char next[PATH_MAX];
    ssize_t length = readlinkat(folder.Get(), name.c_str(), next, sizeof next - 1);
    if (length <= 0) return Refuse(EPERM);
    next[length] = '\0';
    path = next[0] == '/' ? std::string(next) : folderPath + "/" + next;
  }
  return Refuse(EPERM);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::string& bytes) {
  WriteTarget target;
  if (!FindWriteTarget(path, target)) return false;
  const int folder = target.folder.Get();
  const mode_t mode = target.exists ? (target.status.st_mode & 07777) : 0644;
  // The temporary file is new and ours alone: anything already under its name (a planted
  // link among them) makes the open fail instead of being followed. The process number
  // keeps two nodes writing at once out of each other's way.
  std::string temporary;
  OwnedFd file;
  for (int attempt = 0; attempt < 8 && file.Get() < 0; ++attempt) {
    temporary = target.name + ".tmp-tocsinet-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    file = OwnedFd(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0 && errno != EEXIST) return false;
  }
  if (file.Get() < 0) return false;
  bool written = WriteAll(file.Get(), bytes) && fchmod(file.Get(), mode) == 0;
  written = close(file.Release()) == 0 && written;
  // The rename replaces the name in the folder held open: whatever stands there now is
  // replaced, never followed.
  if (!written || renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
    int error = errno;
    unlinkat(folder, temporary.c_str(), 0);
    errno = error;
    return false;
  }
  return true;
}

int OpenForAppendSafely(const std::string& path, mode_t mode) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    WriteTarget target;
    if (!FindWriteTarget(path, target)) return -1;
    const int folder = target.folder.Get();
    if (!target.exists) {
      int fd = openat(folder, target.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                                                       O_NOCTTY,
                      mode);
      // Another node made it just now: look again.
      if (fd < 0 && errno == EEXIST) continue;
      return fd;
    }
    // Opened without waiting (a FIFO swapped in would hold the door up) and checked to be
    // the very file looked at.
    int fd = openat(folder, target.name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != target.status.st_dev ||
        st.st_ino != target.status.st_ino) {
      close(fd);
      errno = EPERM;
      return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  errno = EPERM;
  return -1;
}
