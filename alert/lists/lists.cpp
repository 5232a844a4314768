// Owns: the present test, the BBS's caller, the two list searches and the paging status.
#include "alert/lists/lists.h"

#include <algorithm>
#include <utility>

#include <tocsinet/kit.h>

#include "alert/alert_state.h"

using namespace tocsinet;

namespace {

constexpr char kEndOfFile = 26;

// A text file of the kit's, open for as long as this lives.
class OpenText {
 public:
  explicit OpenText(const std::string& name) : file_(OpenTextFile(name)) {}
  ~OpenText() { CloseTextFile(file_); }
  OpenText(const OpenText&) = delete;
  OpenText& operator=(const OpenText&) = delete;
  bool IsOpen() const { return file_ >= 0; }
  int Handle() const { return file_; }
  bool Failed() const { return TextFileFailed(file_); }

 private:
  int file_;
};

// The items of an item list, taken from the file as it is read, so that a list of any
// size (one line of a million names, say) costs no more memory than one item can match.
// Items are separated by commas and by line ends; blanks around an item are not part of
// it; an item that begins with a double quote runs to the next double quote (or the line's
// end), blanks and commas included, and whatever stands between its closing quote and the
// next comma is dropped. An empty line is one empty item, and so is the text after a comma
// that ends a line.
class ItemReader {
 public:
  // keep: the longest item that can still matter; a longer one is read past and reported
  // as too long, never kept whole.
  ItemReader(int file, std::size_t keep) : file_(file), keep_(keep) {}

  // The next item; false at the end of the list.
  bool Next(std::string& item, bool& tooLong) {
    item.clear();
    tooLong = false;
    int c = ReadTextByte(file_);
    // A comma at the very end of the list leaves one empty item after it, as a comma at the
    // end of a line does (which the line's end gives here by itself).
    if (c == -1) return std::exchange(afterComma_, false);
    while (c == ' ') c = ReadTextByte(file_);
    if (c == '"') {
      for (c = ReadTextByte(file_); c != -1 && c != '"' && c != '\n'; c = ReadTextByte(file_)) {
        Keep(item, tooLong, static_cast<char>(c));
      }
      // Dropped up to the comma or the line's end.
      while (c == '"' || (c != -1 && c != ',' && c != '\n')) c = ReadTextByte(file_);
    } else {
      // Blanks inside the item are kept only when more text follows them.
      std::size_t blanks = 0;
      for (; c != -1 && c != ',' && c != '\n'; c = ReadTextByte(file_)) {
        if (c == ' ') {
          ++blanks;
          continue;
        }
        for (; blanks > 0; --blanks) Keep(item, tooLong, ' ');
        Keep(item, tooLong, static_cast<char>(c));
      }
    }
    afterComma_ = c == ',';
    return true;
  }

 private:
  void Keep(std::string& item, bool& tooLong, char c) const {
    if (item.size() < keep_) item += c;
    else tooLong = true;
  }
  int file_;
  std::size_t keep_;
  bool afterComma_ = false;
};

bool Matches(const std::string& entry, const std::string& alertName) {
  std::string upper = UpperCaseAscii(entry);
  return upper == alertName || upper == "ALL";
}

}  // namespace

bool FilePresent(const std::string& dosName) {
  long long size = 0;
  if (!ReadFileSize(dosName, size)) return false;
  if (size > 0) {
    // The first bytes say whether the file holds text before an end-of-file byte, and
    // whether it holds anything but such bytes.
    std::string head;
    if (!ReadFileStart(dosName, 4096, head)) return true;  // the reader reports it
    if (head.empty() || head[0] != kEndOfFile) return true;
    if (head.find_first_not_of(kEndOfFile) != std::string::npos ||
        size > static_cast<long long>(head.size())) {
      return false;
    }
  }
  DeleteFile(dosName);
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
  OpenText file(BbsFileName("DORINFO1.DEF"));
  if (!file.IsOpen()) return kFileUnreadable;
  std::string lines[12];
  for (int n = 1; n <= 11; ++n) {
    if (!ReadTextLine(file.Handle(), lines[n])) return file.Failed() ? kFileUnreadable : kFileTooShort;
  }
  const std::string& first = lines[7];
  const std::string& last = lines[8];
  std::string name = (last.empty() || last == " ") ? first : first + " " + last;
  gAlert.bbsCaller.alertName = UpperCaseAscii(name);
  gAlert.bbsCaller.location = lines[9];
  gAlert.bbsCaller.securityLevel = lines[11];
  return kFileRead;
}

int16_t CallerInList(const std::string& listName, ListReading reading, const std::string& alertName) {
  OpenText file(listName);
  if (!file.IsOpen()) return kAnswerUnreadable;
  // An entry longer than both the name and ALL can match neither: one byte more than the
  // longer of them is all that is kept of it.
  const std::size_t keep = std::max<std::size_t>(alertName.size(), 3) + 1;
  if (reading == kListByLines) {
    std::string line;
    while (ReadTextLine(file.Handle(), line, keep)) {
      if (Matches(line, alertName)) return kAnswerYes;
    }
  } else {
    ItemReader items(file.Handle(), keep);
    std::string item;
    bool tooLong = false;
    while (items.Next(item, tooLong)) {
      if (!tooLong && Matches(item, alertName)) return kAnswerYes;
    }
  }
  // A read that failed part way is no "not listed": the caller may be further on.
  return file.Failed() ? kAnswerUnreadable : kAnswerNo;
}

int16_t ReadPageOff() {
  std::string name = BbsFileName("PAGESTAT.RA");
  if (!FilePresent(name)) return kAnswerNo;
  OpenText file(name);
  if (!file.IsOpen()) return kAnswerUnreadable;
  std::string first;
  if (!ReadTextLine(file.Handle(), first)) return file.Failed() ? kAnswerUnreadable : kAnswerNo;
  return (first == "1" || first == "2") ? kAnswerYes : kAnswerNo;
}
