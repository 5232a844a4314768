// Owns: the present test, the BBS's caller, the two list searches and the paging status.
#include "alert/lists/lists.h"

#include <vector>

#include "alert/alert_state.h"
#include "platform/dosfiles.h"

namespace {

constexpr char kEndOfFile = 26;

std::string TrimBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The items of one line of an item list. Items are separated by commas; blanks around an
// item are not part of it; an item that begins with a double quote runs to the next double
// quote (or the line's end), blanks and commas included, and whatever stands between its
// closing quote and the next comma is dropped. An empty line is one empty item, and so is
// the text after a comma that ends a line.
std::vector<std::string> SplitItems(const std::string& line) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t comma;
    if (pos < line.size() && line[pos] == '"') {
      std::size_t close = line.find('"', pos + 1);
      if (close == std::string::npos) {
        items.push_back(line.substr(pos + 1));
        return items;
      }
      items.push_back(line.substr(pos + 1, close - pos - 1));
      comma = line.find(',', close + 1);
    } else {
      comma = line.find(',', pos);
      std::size_t end = comma == std::string::npos ? line.size() : comma;
      items.push_back(TrimBlanks(line.substr(pos, end - pos)));
    }
    if (comma == std::string::npos) return items;
    pos = comma + 1;
  }
}

bool Matches(const std::string& entry, const std::string& alertName) {
  std::string upper = UpperAscii(entry);
  return upper == alertName || upper == "ALL";
}

}  // namespace

bool FilePresent(const std::string& dosName) {
  long long size = 0;
  if (!DosFileSize(dosName, size)) return false;
  if (size > 0) {
    // The first bytes say whether the file holds text before an end-of-file byte, and
    // whether it holds anything but such bytes.
    std::string head;
    if (!ReadDosBytes(dosName, 4096, head)) return true;  // the reader reports it
    if (head.empty() || head[0] != kEndOfFile) return true;
    if (head.find_first_not_of(kEndOfFile) != std::string::npos ||
        size > static_cast<long long>(head.size())) {
      return false;
    }
  }
  DosDeleteFile(dosName);
  return false;
}

std::string BbsFileName(const std::string& name) {
  const std::string& folder = gAlert.bbsDir;
  // One separator between folder and name, of the kind the folder already uses, so that a
  // message shows the path as the sysop would type it.
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + (folder.find('/') != std::string::npos ? "/" : "\\") + name;
}

int16_t ReadBbsCaller() {
  DosTextFile file;
  if (!OpenDosText(file, BbsFileName("DORINFO1.DEF"))) return kFileUnreadable;
  std::string lines[12];
  for (int n = 1; n <= 11; ++n) {
    if (!ReadDosLine(file, lines[n])) return kFileTooShort;
  }
  const std::string& first = lines[7];
  const std::string& last = lines[8];
  std::string name = (last.empty() || last == " ") ? first : first + " " + last;
  gAlert.bbsCaller.alertName = UpperAscii(name);
  gAlert.bbsCaller.location = lines[9];
  gAlert.bbsCaller.securityLevel = lines[11];
  return kFileRead;
}

int16_t CallerInList(const std::string& listName, ListReading reading, const std::string& alertName) {
  DosTextFile file;
  if (!OpenDosText(file, listName)) return kAnswerUnreadable;
  std::string line;
  while (ReadDosLine(file, line)) {
    if (reading == kListByLines) {
      if (Matches(line, alertName)) return kAnswerYes;
      continue;
    }
    for (const std::string& item : SplitItems(line)) {
      if (Matches(item, alertName)) return kAnswerYes;
    }
  }
  return kAnswerNo;
}

int16_t ReadPageOff() {
  std::string name = BbsFileName("PAGESTAT.RA");
  if (!FilePresent(name)) return kAnswerNo;
  DosTextFile file;
  if (!OpenDosText(file, name)) return kAnswerUnreadable;
  std::string first;
  if (!ReadDosLine(file, first)) return kAnswerNo;
  return (first == "1" || first == "2") ? kAnswerYes : kAnswerNo;
}
