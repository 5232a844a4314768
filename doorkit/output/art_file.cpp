// Owns: SendArtFile, a whole art file to the caller in the form the caller's terminal takes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/dosfiles.h"
#include "doorkit/output/art_file.h"

namespace tocsinet {

namespace {

// Art is sent in pieces of this size, so that the time check and the carrier watch of every
// send keep running through a long file, and memory stays small however large it is.
constexpr std::size_t kPieceBytes = 4096;
constexpr char kEndOfText = 26;

bool HasExtension(const std::string& name) {
  std::size_t lastPart = name.find_last_of("/\\:");
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && (lastPart == std::string::npos || dot > lastPart);
}

// Sends the file's bytes up to a byte 26; false when it cannot be opened as a regular file.
bool SendWholeFile(const std::string& dosName) {
  long long size = 0;
  if (!DosFileSize(dosName, size)) return false;
  std::string path = ResolveDosName(dosName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string piece(kPieceBytes, '\0');
  for (;;) {
    ssize_t got = read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string text = piece.substr(0, static_cast<std::size_t>(got));
    std::size_t end = text.find(kEndOfText);
    if (end != std::string::npos) text.resize(end);
    if (!text.empty()) SendText(text);
    if (end != std::string::npos) break;
  }
  close(fd);
  return true;
}

}  // namespace

int16_t SendArtFile(const std::string& name) {
  if (HasExtension(name)) return SendWholeFile(name) ? 1 : 0;
  const char* const* choices = nullptr;
  static constexpr const char* kAvatar[] = {".AVT", ".ANS", ".ASC", nullptr};
  static constexpr const char* kAnsi[] = {".ANS", ".ASC", nullptr};
  static constexpr const char* kPlain[] = {".ASC", nullptr};
  if (gKit.displayMode == kDisplayAvatar) {
    choices = kAvatar;
  } else if (gKit.displayMode == kDisplayAnsi) {
    choices = kAnsi;
  } else {
    choices = kPlain;
  }
  for (; *choices != nullptr; ++choices) {
    if (SendWholeFile(name + *choices)) return 1;
  }
  return 0;
}

}  // namespace tocsinet
