// Owns: the door's files by name as kit.h gives them: text files read a line or a byte at a
// time through a small table of open files, a file's size and its first bytes, a whole file
// written or a file deleted, each found as the kit finds every DOS name.
#include <array>
#include <string>

#include "platform/dosfiles.h"
#include "tocsinet/kit.h"

namespace tocsinet {

namespace {

// Few files are open at once in a door (the alert program holds two at most), and a fixed
// table keeps a wrong or stale handle from reaching anything but an empty slot.
constexpr int kOpenTextFiles = 8;

struct OpenText {
  bool open = false;
  DosTextFile file;
};

std::array<OpenText, kOpenTextFiles> gTextFiles;

OpenText* TextFileAt(int file) {
  if (file < 0 || file >= kOpenTextFiles || !gTextFiles[static_cast<std::size_t>(file)].open) return nullptr;
  return &gTextFiles[static_cast<std::size_t>(file)];
}

}  // namespace

int OpenTextFile(const std::string& name) {
  for (int slot = 0; slot < kOpenTextFiles; ++slot) {
    OpenText& text = gTextFiles[static_cast<std::size_t>(slot)];
    if (text.open) continue;
    text.file = DosTextFile{};
    if (!OpenDosText(text.file, name)) return -1;
    text.open = true;
    return slot;
  }
  return -1;
}

bool ReadTextLine(int file, std::string& line, std::size_t keep) {
  OpenText* text = TextFileAt(file);
  if (text == nullptr) {
    line.clear();
    return false;
  }
  return ReadDosLine(text->file, line, keep);
}

int ReadTextByte(int file) {
  OpenText* text = TextFileAt(file);
  return text != nullptr ? ReadDosTextByte(text->file) : -1;
}

bool TextFileFailed(int file) {
  OpenText* text = TextFileAt(file);
  return text == nullptr || text->file.failed;
}

void CloseTextFile(int file) {
  OpenText* text = TextFileAt(file);
  if (text == nullptr) return;
  text->file = DosTextFile{};
  text->open = false;
}

bool ReadFileSize(const std::string& name, long long& size) { return DosFileSize(name, size); }

bool ReadFileStart(const std::string& name, std::size_t mostBytes, std::string& bytes) {
  return ReadDosBytes(name, mostBytes, bytes);
}

bool WriteWholeFile(const std::string& name, const std::string& bytes) { return WriteDosFile(name, bytes); }

bool DeleteFile(const std::string& name) { return DosDeleteFile(name); }

}  // namespace tocsinet
