// Owns: sending a file a line at a time with keys that act between the lines.
#include "doorkit/calls/file_show.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "doorkit/calls/misuse.h"
#include "doorkit/calls/prompts.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/dosfiles.h"

namespace tocsinet {

namespace {

constexpr std::size_t kPieceBytes = 4096;
constexpr char kEndOfText = 26;
// A "line" of a file that has no line ends is sent in pieces of this size, so that the keys
// still act in it.
constexpr std::size_t kLongestLine = 1024;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasExtension(const std::string& name) {
  std::size_t lastPart = name.find_last_of("/\\:");
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && (lastPart == std::string::npos || dot > lastPart);
}

// The file for the caller's display mode, opened; -1 when there is none.
int OpenForCaller(const std::string& name) {
  static constexpr const char* kAvatar[] = {".AVT", ".ANS", ".ASC", nullptr};
  static constexpr const char* kAnsi[] = {".ANS", ".ASC", nullptr};
  static constexpr const char* kPlain[] = {".ASC", nullptr};
  static constexpr const char* kAsItIs[] = {"", nullptr};
  const char* const* choices = HasExtension(name)                  ? kAsItIs
                               : gKit.displayMode == kDisplayAvatar ? kAvatar
                               : gKit.displayMode == kDisplayAnsi   ? kAnsi
                                                                    : kPlain;
  for (; *choices != nullptr; ++choices) {
    long long size = 0;
    const std::string dosName = name + *choices;
    // A regular file only: a FIFO or a device would never end.
    if (!DosFileSize(dosName, size)) continue;
    int fd = open(ResolveDosName(dosName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) return fd;
  }
  return -1;
}

// What acts between two lines.
struct FileKeys {
  bool stopAndPause = false;  // messages 13 and 12
  std::string menuKeys;       // ShowHotKeyMenu: a key of these ends the file
  bool paged = false;
  char menuKeyTyped = 0;
};

// Takes the keys typed since the last line; false when the file is to end here.
bool KeysLetFileGoOn(FileKeys& keys) {
  while (KeyWaiting() != 0) {
    const std::string key = ReadKeyNow();
    if (key.size() != 1 || key[0] == 0) continue;
    const char c = Upper(key[0]);
    if (!keys.menuKeys.empty()) {
      for (char k : keys.menuKeys) {
        if (Upper(k) == c) {
          keys.menuKeyTyped = k;
          return false;
        }
      }
      continue;
    }
    if (!keys.stopAndPause) continue;
    if (!gKit.messages[13].empty() && c == Upper(gKit.messages[13][0])) return false;
    if (!gKit.messages[12].empty() && c == Upper(gKit.messages[12][0])) {
      const std::string next = GetKey();
      if (next.size() == 1 && !gKit.messages[13].empty() && Upper(next[0]) == Upper(gKit.messages[13][0])) return false;
    }
  }
  return true;
}

// Sends the open file a line at a time; false when the keys ended it early.
bool SendLines(int fd, FileKeys& keys) {
  Pager pager;
  std::string piece(kPieceBytes, '\0');
  std::string line;
  bool art = false;
  auto sendLine = [&]() {
    if (keys.paged && !art && line.size() >= 1 && line.back() == '\n') {
      std::string text = line.substr(0, line.size() - 1);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      line.clear();
      return SendPagedLine(pager, text);
    }
    SendText(line);
    line.clear();
    return true;
  };
  for (;;) {
    ssize_t got = read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = piece[static_cast<std::size_t>(i)];
      if (c == kEndOfText) {
        if (!line.empty() && !sendLine()) return false;
        return true;
      }
      // ESC, or AVATAR's ^V and ^Y: art, whose lines are not the screen's.
      if (c == 27 || c == 22 || c == 25) art = true;
      line += c;
      if (c == '\n' || line.size() >= kLongestLine) {
        if (!sendLine()) return false;
        if (!KeysLetFileGoOn(keys)) return false;
      }
    }
  }
  if (!line.empty() && !sendLine()) return false;
  return true;
}

// The heading clears the screen with its form feed, which an ANSI caller's terminal (xterm,
// PuTTY) does not obey while the sysop's screen does: there the clear is ClearScreen's.
void SendHeading(const std::string& text) {
  if (gKit.displayMode == kDisplayAnsi && !text.empty() && text.front() == '\x0C') {
    ClearScreen();
    SendText(text.substr(1));
    return;
  }
  SendText(text);
}

}  // namespace

int16_t SendFileWithKeys(const std::string& name) {
  RequireSession("SendFileWithKeys");
  const int fd = OpenForCaller(name);
  if (fd < 0) {
    SendText(gKit.messages[16]);
    return kFileNotFound;
  }
  SendHeading(gKit.messages[10]);
  FileKeys keys;
  keys.stopAndPause = true;
  keys.paged = true;
  const bool whole = SendLines(fd, keys);
  close(fd);
  return whole ? kFileSent : kFileStopped;
}

char ShowHotKeyMenu(const std::string& name, const std::string& keys) {
  RequireSession("ShowHotKeyMenu");
  FileKeys fileKeys;
  // An empty set would end the file at the first key of any kind; the menu needs a key.
  fileKeys.menuKeys = keys.empty() ? std::string("\r") : keys;
  const int fd = OpenForCaller(name);
  if (fd >= 0) {
    SendLines(fd, fileKeys);
    close(fd);
  }
  if (fileKeys.menuKeyTyped != 0) return fileKeys.menuKeyTyped;
  return AskKey(fileKeys.menuKeys);
}

}  // namespace tocsinet
