// Fuzzes the alert program's file readers: any bytes as ALERT.LST, LAMER.LST, PAGESTAT.RA or
// DORINFO1.DEF give the answer a plain model of those files gives, leave the file as it was
// (unless the present test deletes an empty one), and send nothing anywhere.
//
// The first byte chooses: bits 0-1 the reader (present test, DORINFO1.DEF, a list search,
// PAGESTAT.RA), bit 2 the list (ALERT.LST by items or LAMER.LST by lines), bit 3 a file
// written under a lower-case name, bit 4 an alert name upper-cased as DORINFO1.DEF gives it,
// bit 5 no file at all, bit 6 a BBS folder named with a trailing backslash, bit 7 the present
// test asked for the name as written rather than as the program spells it (bits 2 and 4 pick
// that test's file). For a list search the alert name follows, ended by a byte 0; the rest is
// the file.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alert/alert_state.h"
#include "alert/lists/lists.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

void EmptyFolder(const std::string& folder);
const std::string& Folder();

// The fuzzer's folder goes when the run ends (libFuzzer leaves through exit).
void RemoveFolder() {
  EmptyFolder(Folder() + "/bbs");
  EmptyFolder(Folder());
  rmdir((Folder() + "/bbs").c_str());
  rmdir(Folder().c_str());
}

const std::string& Folder() {
  // Never destroyed, so that the removal at exit can still name it.
  static const std::string& folder = *new std::string([] {
    char pattern[] = "/tmp/tocsinet-fuzz-lists-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    std::string bbs = std::string(made) + "/bbs";
    if (mkdir(bbs.c_str(), 0755) != 0) std::abort();
    std::atexit(RemoveFolder);
    return std::string(made);
  }());
  return folder;
}

void EmptyFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) std::abort();
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "bbs") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) std::remove((folder + "/" + name).c_str());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The model: the files as a sysop reads them, written apart from the readers so that the two
// can disagree.

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The lines of a text file: everything before the first byte 26, broken at CR LF, at a lone
// CR and at a lone LF; the text after the last break is a line when there is any.
std::vector<std::string> ModelLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// The items of one line of ALERT.LST, read a character at a time.
std::vector<std::string> ModelItems(const std::string& line) {
  enum { kBeforeItem, kPlain, kQuoted, kAfterQuote } state = kBeforeItem;
  std::vector<std::string> items;
  std::string item;
  auto endPlain = [&] {
    while (!item.empty() && item.back() == ' ') item.pop_back();
    items.push_back(item);
    item.clear();
  };
  for (char c : line) {
    switch (state) {
      case kBeforeItem:
        if (c == ' ') break;
        if (c == ',') {
          items.push_back("");
        } else if (c == '"') {
          state = kQuoted;
        } else {
          item.push_back(c);
          state = kPlain;
        }
        break;
      case kPlain:
        if (c == ',') {
          endPlain();
          state = kBeforeItem;
        } else {
          item.push_back(c);
        }
        break;
      case kQuoted:
        if (c == '"') {
          items.push_back(item);
          item.clear();
          state = kAfterQuote;
        } else {
          item.push_back(c);
        }
        break;
      case kAfterQuote:
        if (c == ',') state = kBeforeItem;
        break;
    }
  }
  if (state == kBeforeItem) items.push_back("");
  if (state == kPlain) endPlain();
  if (state == kQuoted) items.push_back(item);
  return items;
}

bool ModelInList(const std::string& bytes, bool byLines, const std::string& alertName) {
  for (const std::string& line : ModelLines(bytes)) {
    std::vector<std::string> entries = byLines ? std::vector<std::string>{line} : ModelItems(line);
    for (const std::string& entry : entries) {
      if (Upper(entry) == alertName || Upper(entry) == "ALL") return true;
    }
  }
  return false;
}

// The present test: text before any byte 26. Empty files, and files of nothing but bytes 26,
// are deleted; a file longer than the test's first look may be kept instead (nothing lost).
struct PresentModel {
  bool present;
  bool deleted;
};

PresentModel ModelPresent(const std::string& bytes) {
  if (bytes.empty()) return {false, true};
  if (bytes[0] != 26) return {true, false};
  bool onlyEnds = bytes.find_first_not_of('\x1a') == std::string::npos;
  return {false, onlyEnds};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const int reader = choice & 3;
  const bool byLines = (choice & 4) != 0;
  const bool lowerName = (choice & 8) != 0;
  const bool upperAlertName = (choice & 16) != 0;
  const bool noFile = (choice & 32) != 0;
  const bool trailingBackslash = (choice & 64) != 0;

  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string alertName;
  if (reader == 2) {
    std::size_t end = rest.find('\0');
    alertName = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    if (upperAlertName) alertName = Upper(alertName);
  }
  const std::string& bytes = rest;

  const char* const kNames[] = {"ALERT.LST", "DORINFO1.DEF", "LAMER.LST", "PAGESTAT.RA"};
  std::string dosName;
  std::string folder = Folder();
  switch (reader) {
    case 0: dosName = kNames[((choice >> 2) & 1) | ((choice >> 3) & 2)]; break;
    case 1: dosName = "DORINFO1.DEF"; folder += "/bbs"; break;
    case 2: dosName = byLines ? "LAMER.LST" : "ALERT.LST"; break;
    default: dosName = "PAGESTAT.RA"; folder += "/bbs"; break;
  }
  std::string hostName = lowerName ? std::string() : dosName;
  if (lowerName) {
    for (char c : dosName) hostName.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  const std::string path = folder + "/" + hostName;
  EmptyFolder(Folder());
  EmptyFolder(Folder() + "/bbs");
  if (!noFile) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
  }

  TestMachine machine;
  machine.currentDirectory = Folder();
  gAlert = AlertState{};
  gAlert.bbsDir = Folder() + (trailingBackslash ? "/bbs\\" : "/bbs");
  const BbsCaller untouched{"UNTOUCHED", "NOWHERE", "-1"};
  gAlert.bbsCaller = untouched;

  PresentModel present = noFile ? PresentModel{false, false} : ModelPresent(bytes);
  // The present test looks at the first 4096 bytes; past them a file of nothing but bytes 26
  // may be kept.
  bool mayKeep = present.deleted && bytes.size() > 4096;
  bool deletedByReader = false;

  switch (reader) {
    case 0: {
      std::string asked = (choice & 128) != 0 ? hostName : dosName;
      if (FilePresent(asked) != present.present) std::abort();
      deletedByReader = present.deleted;
      break;
    }
    case 1: {
      int16_t answer = ReadBbsCaller();
      std::vector<std::string> lines = ModelLines(bytes);
      if (noFile) {
        if (answer != kFileUnreadable) std::abort();
      } else if (lines.size() < 11) {
        if (answer != kFileTooShort) std::abort();
      } else {
        if (answer != kFileRead) std::abort();
        const std::string& last = lines[7];
        std::string name = (last.empty() || last == " ") ? lines[6] : lines[6] + " " + last;
        if (gAlert.bbsCaller.alertName != Upper(name)) std::abort();
        if (gAlert.bbsCaller.location != lines[8] || gAlert.bbsCaller.securityLevel != lines[10]) {
          std::abort();
        }
      }
      // A short or missing file fills nothing: no half of a caller from it.
      if (answer != kFileRead && (gAlert.bbsCaller.alertName != untouched.alertName ||
                                  gAlert.bbsCaller.location != untouched.location ||
                                  gAlert.bbsCaller.securityLevel != untouched.securityLevel)) {
        std::abort();
      }
      break;
    }
    case 2: {
      int16_t answer = CallerInList(dosName, byLines ? kListByLines : kListByItems, alertName);
      if (noFile) {
        if (answer != kAnswerUnreadable) std::abort();
      } else {
        int16_t expected = ModelInList(bytes, byLines, alertName) ? kAnswerYes : kAnswerNo;
        if (answer != expected) std::abort();
        if (CallerInList(dosName, byLines ? kListByLines : kListByItems, "ALL") !=
            (ModelInList(bytes, byLines, "ALL") ? kAnswerYes : kAnswerNo)) {
          std::abort();
        }
        // Apart from the model: the same list with the name added as an entry of its own (a
        // line, or a quoted item) finds the caller, whatever came before it.
        bool addable = bytes.find('\x1a') == std::string::npos && alertName == Upper(alertName) &&
                       alertName.find_first_of(byLines ? "\r\n\x1a" : "\r\n\x1a\"") == std::string::npos;
        if (addable) {
          std::string added = bytes + "\n" + (byLines ? alertName + "\n" : "\"" + alertName + "\"");
          std::ofstream(Folder() + "/EXTRA.LST", std::ios::binary) << added;
          if (CallerInList("EXTRA.LST", byLines ? kListByLines : kListByItems, alertName) != kAnswerYes) {
            std::abort();
          }
        }
      }
      break;
    }
    default: {
      int16_t answer = ReadPageOff();
      bool pageOff = false;
      if (present.present) {
        std::vector<std::string> lines = ModelLines(bytes);
        pageOff = !lines.empty() && (lines[0] == "1" || lines[0] == "2");
      }
      if (answer != (pageOff ? kAnswerYes : kAnswerNo)) std::abort();
      deletedByReader = present.deleted;
      break;
    }
  }

  // What was written is still there, byte for byte, unless the present test deleted an empty
  // file; a missing file is never created.
  if (noFile) {
    if (Exists(path) || Exists(folder + "/" + dosName)) std::abort();
  } else if (deletedByReader && !mayKeep) {
    if (Exists(path)) std::abort();
  } else if (!deletedByReader || Exists(path)) {
    if (ReadBack(path) != bytes) std::abort();
  }
  if (!machine.sent.empty() || !machine.lineLog.empty() || !machine.sysopReports.empty() ||
      !machine.tones.empty() || !machine.commands.empty()) {
    std::abort();
  }
  return 0;
}
