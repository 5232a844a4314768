// Owns: DOS names on the host's file system and the program's text files.
#include "platform/dosfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/file_writes.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

// DOS wildcard match, case-insensitive: * any run, ? any one character. Only the last star
// is ever retried, and only forward, so no pattern can make the match take more than the
// product of the two lengths in steps.
bool WildMatch(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || UpperChar(*pattern) == UpperChar(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// A DOS pattern: as WildMatch, and a pattern ending in ".*" also takes a name without an
// extension, so *.* means every file, as it does on DOS.
bool DosPatternMatch(const std::string& pattern, const char* name) {
  if (WildMatch(pattern.c_str(), name)) return true;
  if (pattern.size() >= 2 && pattern.ends_with(".*") && std::strchr(name, '.') == nullptr) {
    return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name);
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds one part inside a folder: exactly, else the first case-insensitive match.
std::string FindPart(const std::string& folder, const std::string& part) {
  std::string exact = folder + (folder.ends_with('/') ? "" : "/") + part;
  if (part == "." || part == ".." || Exists(exact)) return exact;
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return exact;
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (EqualNoCase(entry->d_name, part)) {
      found = folder + (folder.ends_with('/') ? "" : "/") + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found.empty() ? exact : found;
}

// Splits the name into the host folder it starts from and its parts.
bool StartOfName(const std::string& dosName, std::string& base, std::string& rest) {
  std::string name = dosName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    std::string variable = "TOCSINET_DRIVE_";
    variable += UpperChar(name[0]);
    auto folder = CurrentMachine().GetEnv(variable);
    if (!folder || folder->empty()) return false;
    base = *folder;
    rest = name.substr(2);
    return true;
  }
  if (!name.empty() && name[0] == '/') {
    base = "/";
    rest = name.substr(1);
    return true;
  }
  base = CurrentMachine().CurrentDirectory();
  rest = name;
  return true;
}

// Opened without waiting and tested on the descriptor itself, so a FIFO or device put in a
// file's place can never hold the door up; only a regular file is read. -1 otherwise.
int OpenRegularForReading(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string UpperAscii(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

std::string ResolveDosName(const std::string& dosName) {
  std::string path;
  std::string rest;
  if (!StartOfName(dosName, path, rest)) return {};
  if (path.empty()) path = "/";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(start, slash - start);
    if (!part.empty()) path = FindPart(path, part);
    start = slash + 1;
  }
  return path;
}

bool DosFileMatches(const std::string& dosName) {
  std::string name = dosName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::size_t slash = name.rfind('/');
  std::size_t colon = name.size() >= 2 && name[1] == ':' ? 1 : std::string::npos;
  std::size_t cut = slash != std::string::npos ? slash : colon;
  std::string folderPart = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty()) return false;
  if (last.find_first_of("*?") == std::string::npos) {
    std::string path = ResolveDosName(dosName);
    return !path.empty() && IsRegular(path);
  }
  std::string folder;
  if (folderPart.empty()) {
    folder = CurrentMachine().CurrentDirectory();
  } else if (folderPart.size() == 2 && folderPart[1] == ':') {
    folder = ResolveDosName(folderPart + ".");
  } else {
    folder = ResolveDosName(folderPart);
  }
  if (folder.empty()) return false;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (DosPatternMatch(last, entry->d_name) && IsRegular(folder + "/" + entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool DosFileSize(const std::string& dosName, long long& size) {
  std::string path = ResolveDosName(dosName);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  return true;
}

bool DosDeleteFile(const std::string& dosName) {
  std::string path = ResolveDosName(dosName);
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool ReadDosBytes(const std::string& dosName, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  std::string path = ResolveDosName(dosName);
  if (path.empty()) return false;
  int fd = OpenRegularForReading(path);
  if (fd < 0) return false;
  char buffer[8192];
  while (bytes.size() < maxBytes) {
    std::size_t want = std::min(sizeof buffer, maxBytes - bytes.size());
    ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

namespace {

// What one read takes from a text file: a page. The block is zero-filled before the read,
// and its pages stay with the door's heap for the rest of the session, so a larger one would
// cost every waiting door its size for a list or drop file of a few lines.
constexpr std::size_t kTextBlock = 4 * 1024;

void CloseText(DosTextFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

// Makes sure a byte is waiting, reading the next block when the last is used up; false at
// the end.
bool FillText(DosTextFile& file) {
  if (file.position < file.block.size()) return true;
  file.block.clear();
  file.position = 0;
  while (!file.ended) {
    file.block.resize(kTextBlock);
    ssize_t got = read(file.fd, file.block.data(), kTextBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file.block.clear();
      file.failed = got < 0;
      file.ended = true;
      CloseText(file);
      return false;
    }
    file.block.resize(static_cast<std::size_t>(got));
    std::size_t eof = file.block.find('\x1A');
    if (eof != std::string::npos) {
      file.block.resize(eof);
      file.ended = true;
      CloseText(file);
    }
    if (!file.block.empty()) return true;
  }
  return false;
}

}  // namespace

DosTextFile::~DosTextFile() { CloseText(*this); }

DosTextFile::DosTextFile(DosTextFile&& other) noexcept { *this = std::move(other); }

DosTextFile& DosTextFile::operator=(DosTextFile&& other) noexcept {
  if (this != &other) {
    CloseText(*this);
    fd = std::exchange(other.fd, -1);
    block = std::move(other.block);
    position = std::exchange(other.position, 0);
    ended = std::exchange(other.ended, true);
    failed = other.failed;
    hostPath = std::move(other.hostPath);
  }
  return *this;
}

bool OpenDosText(DosTextFile& file, const std::string& dosName) {
  file = DosTextFile{};
  std::string path = ResolveDosName(dosName);
  if (path.empty()) return false;
  int fd = OpenRegularForReading(path);
  if (fd < 0) return false;
  file.fd = fd;
  file.hostPath = path;
  return true;
}

bool AtDosTextEnd(DosTextFile& file) { return !FillText(file); }

int ReadDosTextByte(DosTextFile& file) {
  if (!FillText(file)) return -1;
  char c = file.block[file.position++];
  if (c == '\r') {
    // CR LF is one line end, even when a block ends between the two.
    if (FillText(file) && file.block[file.position] == '\n') ++file.position;
    return '\n';
  }
  return static_cast<unsigned char>(c);
}

bool ReadDosLine(DosTextFile& file, std::string& line, std::size_t keep) {
  line.clear();
  if (!FillText(file)) return false;
  for (int c = ReadDosTextByte(file); c != -1 && c != '\n'; c = ReadDosTextByte(file)) {
    if (line.size() < keep) line += static_cast<char>(c);
  }
  return true;
}

bool WriteDosFile(const std::string& dosName, const std::string& bytes) {
  std::string path = ResolveDosName(dosName);
  // A sysop's link to a file of the door's own kept elsewhere is written through; a link
  // planted by anyone else, or to anything but the door's own regular file, is refused.
  return !path.empty() && ReplaceFileSafely(path, bytes);
}

}  // namespace tocsinet
