// Owns: reading, preparing and drawing one file for the viewer.
#include "viewer/view_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

using namespace tocsinet;

std::optional<std::string> ReadViewFile(const std::string& path, std::string& error) {
  // Opened without waiting, so that a FIFO given by mistake is refused rather than waited on;
  // one open and one status for each file, and the bytes read straight into the text.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  std::string contents;
  bool failed = fstat(fd, &info) != 0;
  if (!failed && !S_ISREG(info.st_mode)) {
    close(fd);
    error = path + ": not a regular file";
    return std::nullopt;
  }
  if (!failed) {
    // The size it has now; a file that grows meanwhile is read to its end all the same.
    contents.resize(static_cast<size_t>(info.st_size) + 1);
    size_t have = 0;
    for (;;) {
      if (have == contents.size()) contents.resize(contents.size() * 2);
      const ssize_t got = read(fd, contents.data() + have, contents.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      have += static_cast<size_t>(got);
    }
    contents.resize(have);
  }
  close(fd);
  if (failed) {
    error = path + ": read error";
    return std::nullopt;
  }
  return contents;
}

std::string PrepareViewBytes(const std::string& bytes, const ViewOptions& options) {
  std::string text = bytes;
  if (options.stopAtEof) {
    const size_t eof = text.find('\x1a');
    if (eof != std::string::npos) text.resize(eof);
  }
  // Automatic: a file with LFs and no CR at all was saved with Unix line ends.
  bool crlf = options.lineEnds == LineEnds::UnixToDos;
  if (options.lineEnds == LineEnds::Automatic) {
    crlf = text.find('\n') != std::string::npos && text.find('\r') == std::string::npos;
  }
  if (!crlf) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

void DrawOnFreshScreen(const std::string& bytes, const ViewOptions& options) {
  uint8_t* memory = TheMachine().ScreenMemory();
  for (int i = 0; i < kScreenBytes; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 0x07;
  }
  gKit = KitState{};
  gKit.avatarEnabled = options.avatar ? 1 : 0;
  gKit.lastTextRow = static_cast<int16_t>(options.lastRow);
  ResetEmulator();
  SetWindow(1, 1, kScreenColumns, options.lastRow);
  EmulateText(bytes);
  TheMachine().ScreenChanged();
}
