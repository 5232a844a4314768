// Owns: reading the BBS's drop file into the session record.
#include "doorkit/dropfile/dropfile.h"

#include <cfenv>
#include <cmath>
#include <vector>

#include "lowlevel/fexist/fexist.h"
#include "platform/dosfiles.h"
#include "platform/machine.h"

SessionInfo gSession;

namespace {

using Lines = std::vector<std::string>;  // lines[1] is the first line

// One text layout: its name for messages, how many lines it reads, and what it takes.
struct TextLayout {
  DropFileType type;
  const char* name;
  int lineCount;
  void (*take)(const Lines& lines);
};

// The leading number of a line, as a BASIC VAL reads it: blanks, a sign, digits, a fraction.
double LeadingNumber(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
    negative = line[i] == '-';
    ++i;
  }
  double value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
  if (i < line.size() && line[i] == '.') {
    double scale = 0.1;
    for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      value += (line[i] - '0') * scale;
      scale /= 10;
    }
  }
  return negative ? -value : value;
}

// Rounds to the nearest whole number, a half to the even neighbour.
double RoundHalfEven(double value) {
  std::fesetround(FE_TONEAREST);
  return std::nearbyint(value);
}

std::string LastChar(const std::string& line) { return line.empty() ? std::string() : line.substr(line.size() - 1); }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Why the file could not be read, for the error line; empty while all is well.
std::string gReadProblem;

void TakeDorinfo(const Lines& l) {
  gSession.bbsName = l[1];
  gSession.comPort = LastChar(l[4]);
  gSession.speedText = l[5];
  gSession.callerName = l[7] + " " + l[8];
  gSession.graphics = l[10];
  gSession.securityLevel = l[11];
  gSession.minutesLeft = l[12];
}

void TakeDoorSys(const Lines& l) {
  gSession.comPort = l[1].size() >= 4 ? l[1].substr(3, 1) : std::string();
  gSession.speedText = l[2] + " Baud";
  gSession.node = l[4];
  gSession.callerName = l[10];
  gSession.securityLevel = l[15];
  gSession.minutesLeft = l[19];
  gSession.alias = l[36];
  gSession.graphics = (l[20] == "GR" || l[20] == "RIP") ? "1" : "";
}

void TakeInfoBbs(const Lines& l) {
  gSession.callerName = l[1];
  gSession.speedText = l[2];
  gSession.comPort = l[3];
  gSession.securityLevel = l[4];
  if (l[5] == "TRUE") gSession.comPort = "0";
  gSession.minutesLeft = l[7];
  gSession.graphics = l[8] == "TRUE" ? "1" : "";
}

void TakeCallinfo(const Lines& l) {
  gSession.callerName = l[1];
  double code = RoundHalfEven(LeadingNumber(l[2]));
  if (code < -32768 || code > 32767) {
    gReadProblem = "the speed code on line 2 is out of range";
    return;
  }
  std::string text = IntToText(static_cast<int32_t>(code));
  if (text == "1") text = "300 Baud";
  else if (text == "2") text = "1200 Baud";
  else if (text == "3") text = "9600 Baud";
  else if (text == "4") text = "2400 Baud";
  gSession.speedText = text;
  gSession.minutesLeft = l[5];
  gSession.graphics = l[6] == "MONO" ? "" : "1";
  gSession.comPort = LastChar(l[29]);
  if (l[28] == "LOCAL") gSession.comPort = "0";
}

void TakeSfDat(const Lines& l) {
  gSession.callerName = l[2];
  gSession.speedText = l[5] + " Baud";
  gSession.comPort = l[6];
  gSession.minutesLeft = l[7];
  gSession.graphics = l[10] == "TRUE" ? "1" : "";
}

void TakeChainTxt(const Lines& l) {
  gSession.callerName = l[3];
  gSession.securityLevel = l[11];
  gSession.graphics = l[14];
  double seconds = RoundHalfEven(LeadingNumber(l[16]));
  if (seconds < -2147483648.0 || seconds > 2147483647.0) {
    gReadProblem = "the seconds left on line 16 are out of range";
    return;
  }
  int32_t minutes = static_cast<int32_t>(seconds) / 60;
  // As BASIC's STR$ writes a number: a leading blank where a minus sign would stand.
  gSession.minutesLeft = (minutes >= 0 ? " " : "") + IntToText(minutes);
  gSession.speedText = l[20];
  gSession.comPort = l[21];
}

constexpr TextLayout kTextLayouts[] = {
    {1, "DORINFO*.DEF", 12, TakeDorinfo}, {2, "DOOR.SYS", 36, TakeDoorSys},
    {3, "INFO.BBS", 9, TakeInfoBbs},      {4, "CALLINFO.BBS", 29, TakeCallinfo},
    {5, "SF*.DAT", 11, TakeSfDat},        {6, "CHAIN.TXT", 32, TakeChainTxt},
};

constexpr int kPcboardRecord = 127;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The name tests in their order; the last that matches wins.
DropFileType TypeFromName(const std::string& path) {
  DropFileType type = -1;
  if (Contains(path, "DORINFO")) type = 1;
  if (Contains(path, "DOOR.SYS")) type = 2;
  if (path.size() >= 8 && path.compare(path.size() - 8, 8, "INFO.BBS") == 0) type = 3;
  if (Contains(path, "CALLINF")) type = 4;
  if (Contains(path, "SF") && Contains(path, ".DAT")) type = 5;
  if (Contains(path, "CHAIN.TXT")) type = 6;
  if (Contains(path, "PCBOARD")) type = 7;
  return type;
}

bool ReadTextLayout(const TextLayout& layout) {
  DosTextFile file;
  if (!OpenDosText(file, gSession.dropFilePath)) {
    gReadProblem = "cannot be read";
    return false;
  }
  Lines lines(1);
  std::string line;
  while (static_cast<int>(lines.size()) <= layout.lineCount && ReadDosLine(file, line)) lines.push_back(line);
  int got = static_cast<int>(lines.size()) - 1;
  if (got < layout.lineCount) {
    gReadProblem = "ends after line " + std::to_string(got) + "; " + layout.name + " needs " +
                   std::to_string(layout.lineCount) + " lines";
    return false;
  }
  layout.take(lines);
  return gReadProblem.empty();
}

bool ReadPcboard() {
  std::string record;
  if (!ReadDosBytes(gSession.dropFilePath, kPcboardRecord, record)) {
    gReadProblem = "cannot be read";
    return false;
  }
  if (static_cast<int>(record.size()) < kPcboardRecord) {
    gReadProblem = "holds " + std::to_string(record.size()) + " bytes; PCBOARD.SYS needs " +
                   std::to_string(kPcboardRecord);
    return false;
  }
  gSession.graphics = record[11] == 'Y' ? "1" : "";
  gSession.speedText = TrimRight(record.substr(18, 5));
  gSession.callerName = TrimRight(record.substr(84, 25));
  gSession.minutesLeft = IntToText(static_cast<unsigned char>(record[109]));
  gSession.comPort = record.substr(125, 1);
  return true;
}

// The session has not started: the message goes to the local screen and, since a remote
// session has no console yet, to the sysop's log.
[[noreturn]] void ErrorExit(const std::string& message) {
  Machine& machine = TheMachine();
  uint8_t* cells = machine.ScreenMemory();
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  for (std::size_t i = 0; i < message.size() && i < 80; ++i) cells[160 + i * 2] = static_cast<uint8_t>(message[i]);
  machine.SetHardwareCursor(2, 0);
  machine.ScreenChanged();
  machine.ReportToSysop(message);
  EndProgram(0);
}

}  // namespace

std::string IntToText(int32_t n) { return std::to_string(n); }

std::string CapitalizeName(const std::string& name) {
  if (name.empty()) return name;
  std::string result = name;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  auto capital = [](char& c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  };
  capital(result[0]);
  for (std::size_t p = 0; p + 1 < result.size(); ++p) {
    char c = result[p];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') capital(result[p + 1]);
  }
  return result;
}

void ReadDropFile() {
  gSession = SessionInfo{};
  gReadProblem.clear();
  std::string tail = TheMachine().CommandTail();
  std::size_t start = tail.find_first_not_of(' ');
  gSession.dropFilePath = UpperAscii(start == std::string::npos ? std::string() : tail.substr(start));

  if (gSession.dropFilePath.empty()) {
    gSession.dropFilePath = "No file Name";
    gSession.dropFileType = 0;
    gSession.callerName = "Unknown";
    gSession.location = "Nowhere";
    gSession.speedText = "0 BAUD,N,8,1";
    gSession.comPort = "0";
    gSession.minutesLeft = "180";
    gSession.securityLevel = "32768";
    gSession.node = "0";
    gSession.alias = "Unknown";
    gSession.graphics = "2";
  } else {
    const std::string notFound = "ERROR: " + gSession.dropFilePath + " not found or BBS type not recognized";
    if (FEXIST(gSession.dropFilePath) == 0) ErrorExit(notFound);
    DropFileType type = TypeFromName(gSession.dropFilePath);
    if (type == -1) ErrorExit(notFound);
    gSession.dropFileType = type;
    bool read = false;
    if (type == 7) {
      read = ReadPcboard();
    } else {
      for (const TextLayout& layout : kTextLayouts) {
        if (layout.type == type) read = ReadTextLayout(layout);
      }
    }
    if (!read) ErrorExit("ERROR: " + gSession.dropFilePath + " " + gReadProblem);
    gSession.dropFileRead = true;
  }
  gSession.callerName = CapitalizeName(gSession.callerName);
}
