// Owns: the rule every file the door writes follows.
#include "platform/file_writes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace tocsinet {

namespace {

// Links followed on the way to the file written, in its folders and its own name together,
// at most (a sysop's set-up needs a few; a loop must end).
constexpr int kMaxLinks = 16;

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

// The folder part of a path ("." for a bare name, "/" for a name at the root) and its last part.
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

OwnedFd RefuseFd(int error) {
  errno = error;
  return OwnedFd();
}

// Whose links and whose files reached through them the door follows: its own user's, and
// root's (the system's own links, /var/run and the like). A link made by anyone else (the
// BBS's user, say, where the door runs as root) is never followed.
bool TrustedOwner(uid_t owner) { return owner == geteuid() || owner == 0; }

// The text of the link held open (by O_PATH, so that the link read is the one whose owner
// was checked, not one swapped in meanwhile); empty on failure.
std::string ReadHeldLink(int link) {
  char text[PATH_MAX];
  ssize_t length = readlinkat(link, "", text, sizeof text - 1);
  if (length <= 0) return "";
  return std::string(text, static_cast<std::size_t>(length));
}

OwnedFd OpenFolderByRule(int base, const std::string& path, int& linksLeft);

// Steps from the folder dir into its entry name, which must be a folder: a real one whoever
// owns it (it is the folder the path names), a link only when the link and the folder it
// leads to are trusted. Every step is taken from a folder held open, so nothing swapped in
// on the way is followed unchecked.
OwnedFd StepIntoFolder(int dir, const std::string& name, int& linksLeft) {
  OwnedFd entry(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.Get() < 0) return entry;
  struct stat st {};
  if (fstat(entry.Get(), &st) != 0) return OwnedFd();
  if (S_ISDIR(st.st_mode)) return entry;
  if (!S_ISLNK(st.st_mode)) return RefuseFd(ENOTDIR);
  if (!TrustedOwner(st.st_uid)) return RefuseFd(EPERM);
  if (--linksLeft < 0) return RefuseFd(ELOOP);
  std::string text = ReadHeldLink(entry.Get());
  if (text.empty()) return RefuseFd(EPERM);
  OwnedFd reached = OpenFolderByRule(dir, text, linksLeft);
  if (reached.Get() < 0) return reached;
  if (fstat(reached.Get(), &st) != 0) return OwnedFd();
  if (!TrustedOwner(st.st_uid)) return RefuseFd(EPERM);
  return reached;
}

// Opens the folder path names (relative to the folder base, or from the root), one part at
// a time by the rule of StepIntoFolder. An O_PATH descriptor: enough to create, rename and
// look up names in it.
OwnedFd OpenFolderByRule(int base, const std::string& path, int& linksLeft) {
  OwnedFd current(openat(base, path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 0;
  while (current.Get() >= 0 && start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    current = StepIntoFolder(current.Get(), part, linksLeft);
  }
  return current;
}

// Follows path to the file a write may go to, by the rule above; false (errno EPERM for a
// refusal) when there is none.
bool FindWriteTarget(const std::string& path, WriteTarget& target) {
  int linksLeft = kMaxLinks;
  std::string folderPath, name;
  SplitPath(path, folderPath, name);
  OwnedFd folder = OpenFolderByRule(AT_FDCWD, folderPath, linksLeft);
  for (int hop = 0;; ++hop) {
    if (folder.Get() < 0) return false;
    if (name.empty() || name == "." || name == "..") return Refuse(EISDIR);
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
      // when it is trusted too.
      if (hop > 0 && !TrustedOwner(st.st_uid)) return Refuse(EPERM);
      target.folder = std::move(folder);
      target.name = name;
      target.exists = true;
      target.status = st;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) return Refuse(S_ISDIR(st.st_mode) ? EISDIR : EPERM);
    OwnedFd link(openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (link.Get() < 0 || fstat(link.Get(), &st) != 0 || !S_ISLNK(st.st_mode) || !TrustedOwner(st.st_uid)) {
      return Refuse(EPERM);
    }
    if (--linksLeft < 0) return Refuse(ELOOP);
    std::string next = ReadHeldLink(link.Get());
    if (next.empty()) return Refuse(EPERM);
    SplitPath(next, folderPath, name);
    folder = OpenFolderByRule(folder.Get(), folderPath, linksLeft);
  }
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

bool AppendWhole(int fd, const std::string& bytes) {
  ssize_t written;
  do {
    written = write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(bytes.size())) return true;
  if (written <= 0) {
    if (written == 0) errno = ENOSPC;
    return false;
  }
  // With O_APPEND the descriptor's offset is where this write ended, so the line began
  // written bytes before it. A second write of the rest could land after another node's
  // line, splitting this one, so the part is taken back instead.
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat st {};
  if (end >= written && fstat(fd, &st) == 0 && st.st_size == end) {
    int ignored = ftruncate(fd, end - written);
    (void)ignored;
  }
  // A short write sets no error (the kernel would tell only at the next write): the file
  // reached the process's size limit, or else the disk is full.
  rlimit limit {};
  errno = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                  static_cast<rlim_t>(end) >= limit.rlim_cur
              ? EFBIG
              : ENOSPC;
  return false;
}

}  // namespace tocsinet
