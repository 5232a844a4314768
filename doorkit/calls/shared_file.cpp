// Owns: ReadSharedFile, AppendSharedFile and PlainCharacters.
//
// Large-file offsets in this file alone (no off_t crosses its calls): a 32-bit door opens,
// measures and reads a shared file past 2 GB as a 64-bit one does.
#define _FILE_OFFSET_BITS 64
#include "doorkit/calls/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "doorkit/calls/misuse.h"
#include "doorkit/input/input.h"

namespace tocsinet {

namespace {

// About five seconds of the BIOS clock's ticks: a node's lock is held for one read or one
// append, so a lock held longer is a node that is stuck, not one that is busy.
constexpr int kLockWaitTicks = 91;

SharedFileResult OpenRefusal(int error) {
  if (error == ENOENT) return kSharedFileAbsent;
  // ELOOP: a link; ENXIO: a FIFO no one reads; EISDIR: a folder; the rest, a device's.
  if (error == ELOOP || error == ENXIO || error == EISDIR || error == ENODEV || error == ENOTDIR) {
    return kSharedFileRefused;
  }
  return kSharedFileFailed;
}

// Opened without a link followed, without waiting on a FIFO or a device, and kept only when it
// is a regular file with no other name (a hard link would show a file from elsewhere).
SharedFileResult OpenShared(const std::string& name, int flags, int& fd) {
  fd = open(name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0664);
  if (fd < 0) return OpenRefusal(errno);
  struct stat facts {};
  if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_nlink != 1) {
    close(fd);
    fd = -1;
    return kSharedFileRefused;
  }
  return kSharedFileDone;
}

// The lock, waited for in ticks with the carrier watched, so a hang-up or SIGTERM ends the
// door instead of the wait.
bool LockShared(int fd, int how) {
  for (int waited = 0;; ++waited) {
    if (flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited == kLockWaitTicks) return false;
    PauseTicks(1);
  }
}

bool ReadAll(int fd, char* into, std::size_t want, off_t at, std::size_t& got) {
  got = 0;
  while (got < want) {
    ssize_t part = pread(fd, into + got, want - got, at + static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return false;
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return true;
}

}  // namespace

SharedFileResult ReadSharedFile(const std::string& name, std::string& text, std::size_t mostBytes, bool* cut) {
  RequireSession("ReadSharedFile");
  text.clear();
  if (cut != nullptr) *cut = false;
  int fd = -1;
  SharedFileResult opened = OpenShared(name, O_RDONLY, fd);
  if (opened != kSharedFileDone) return opened;
  if (!LockShared(fd, LOCK_SH)) {
    close(fd);
    return kSharedFileBusy;
  }
  struct stat facts {};
  SharedFileResult result = kSharedFileFailed;
  if (fstat(fd, &facts) == 0) {
    // In 64 bits whatever the machine's size_t: a 32-bit door may share a file past 4 GB.
    const uint64_t size = static_cast<uint64_t>(facts.st_size);
    const uint64_t most = std::min<uint64_t>(mostBytes, SIZE_MAX - 1);
    // A cut file is read from one byte before its last mostBytes, so a line that begins
    // exactly there is known to be whole.
    const bool longer = size > most;
    const uint64_t from = longer ? size - most - 1 : 0;
    text.resize(static_cast<std::size_t>(longer ? most + 1 : size));
    std::size_t got = 0;
    if (ReadAll(fd, text.data(), text.size(), static_cast<off_t>(from), got)) {
      text.resize(got);
      if (longer) {
        const std::size_t lineEnd = text.find('\n');
        text.erase(0, lineEnd == std::string::npos ? text.size() : lineEnd + 1);
        if (cut != nullptr) *cut = true;
      }
      result = kSharedFileDone;
    } else {
      text.clear();
    }
  }
  close(fd);
  return result;
}

SharedFileResult AppendSharedFile(const std::string& name, const std::string& record) {
  RequireSession("AppendSharedFile");
  int fd = -1;
  SharedFileResult opened = OpenShared(name, O_WRONLY | O_APPEND | O_CREAT, fd);
  if (opened != kSharedFileDone) return opened == kSharedFileAbsent ? kSharedFileFailed : opened;
  if (!LockShared(fd, LOCK_EX)) {
    close(fd);
    return kSharedFileBusy;
  }
  // Under the lock the file ends where this record begins: a write the disk takes only in
  // part is cut back off, so no node ever reads half a record.
  struct stat before {};
  SharedFileResult result = kSharedFileFailed;
  if (fstat(fd, &before) == 0) {
    std::size_t put = 0;
    while (put < record.size()) {
      ssize_t part = write(fd, record.data() + put, record.size() - put);
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) break;
      put += static_cast<std::size_t>(part);
    }
    if (put == record.size()) {
      result = kSharedFileDone;
    } else if (ftruncate(fd, before.st_size) != 0) {
      result = kSharedFileFailed;
    }
  }
  close(fd);
  return result;
}

std::string PlainCharacters(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 32 && c != 127) plain += static_cast<char>(c);
  }
  return plain;
}

}  // namespace tocsinet
