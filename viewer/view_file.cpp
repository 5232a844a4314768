// Owns: reading, preparing and drawing one file for the viewer.
#include "viewer/view_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

std::optional<std::string> ReadViewFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) {
    error = path + ": read error";
    return std::nullopt;
  }
  return contents.str();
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
