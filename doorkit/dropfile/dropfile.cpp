// Owns: reading the BBS's drop file into the session record.
#include "doorkit/dropfile/dropfile.h"

#include <cassert>
#include <cmath>
#include <optional>
#include <vector>

#include "doorkit/exit/exit_hooks.h"
#include "lowlevel/fexist/fexist.h"
#include "platform/descriptors.h"
#include "platform/dosfiles.h"
#include "platform/machine.h"

namespace tocsinet {

SessionInfo gSession;

namespace {

// The lines of a text drop file, lines[1] the first. A layout asks for the lines up to its
// last field and no more (boards write fewer lines than the longest description of a
// format lists); reading past them is a fault in the layout's table, caught here. A field
// that only some boards write, further on, is asked for with Optional.
struct Lines {
  std::vector<std::string> text{std::string()};
  const std::string& operator[](int n) const {
    static const std::string kNone;
    bool present = n >= 1 && n < static_cast<int>(text.size());
    assert(present);
    return present ? text[static_cast<std::size_t>(n)] : kNone;
  }
  // The line when the file has it, else the empty text.
  std::string Optional(int n) const {
    return n >= 1 && n < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(n)] : std::string();
  }
};

// One text layout: its name for messages, the number of its last line that must be there,
// how many lines it reads when the file holds them (fields some boards leave out), and what
// it takes. A take routine answers an empty text, or why a line could not be taken.
// The name is held in the record and the reader is chosen by the type (TakeLayout), not
// pointed to: a table of pointers is relocated at every start of a position-independent
// program, into a page each running door writes.
struct TextLayout {
  DropFileType type;
  char name[13];
  int lineCount;
  int linesRead;
};

// Where a line's number starts: past the leading blanks and a sign, which negative reports.
std::size_t SkipBlanksAndSign(const std::string& line, bool& negative) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) {
    negative = line[i] == '-';
    ++i;
  }
  return i;
}

// The leading number of a line, as a BASIC VAL reads it: blanks, a sign, digits, a fraction;
// 0 when there is none. A run of digits too long for a double reads as infinity, which every
// range test below refuses.
double LeadingNumber(const std::string& line) {
  bool negative = false;
  std::size_t i = SkipBlanksAndSign(line, negative);
  double value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
  if (i < line.size() && line[i] == '.') {
    // The fraction's digits as one whole number over a power of ten, divided once: summing
    // digit * 0.1, 0.01, ... is off by the error of each step, and on an x87 (32-bit x86)
    // with its wider registers 0.5 then came out as a hair above a half and rounded up.
    // Past 18 digits the rest cannot change a double.
    long long digits = 0;
    long long scale = 1;
    for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      if (scale > 100000000000000000LL) continue;
      digits = digits * 10 + (line[i] - '0');
      scale *= 10;
    }
    value += static_cast<double>(digits) / static_cast<double>(scale);
  }
  return negative ? -value : value;
}

// The whole part of value (toward zero), without the maths library's trunc, which a build
// for size calls instead of inlining: the door would load the library for this alone. From
// 2^52 up every double is whole already (infinity too), and NaN stays NaN.
double WholePart(double value) {
  constexpr double kAllWholeFrom = 4503599627370496.0;
  if (!(std::fabs(value) < kAllWholeFrom)) return value;
  return static_cast<double>(static_cast<long long>(value));
}

// Rounds to the nearest whole number, a half to the even neighbour (2.5 to 2, 3.5 to 4),
// whatever rounding mode the floating-point unit is in.
double RoundHalfEven(double value) {
  // Worked out from the whole part, whose difference from the value is exact.
  const double whole = WholePart(value);
  const double fraction = std::fabs(value - whole);
  const double away = whole + (value < 0 ? -1.0 : 1.0);
  if (fraction < 0.5) return whole;
  if (fraction > 0.5) return away;
  return WholePart(whole / 2.0) == whole / 2.0 ? whole : away;
}

// The leading whole number of a line (blanks, a sign, digits), when it has one that fits
// an int.
std::optional<int> LeadingInteger(const std::string& line) {
  bool negative = false;
  std::size_t i = SkipBlanksAndSign(line, negative);
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  long long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < -2147483647LL - 1 || value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

constexpr int kSfDatLocationLine = 32;

std::string LastChar(const std::string& line) { return line.empty() ? std::string() : line.substr(line.size() - 1); }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The caller's location as a board writes it. Boards that keep a city and a state apart
// join them with a comma even when both are empty (", "): a line of nothing but blanks and
// commas names no place.
std::string LocationFrom(const std::string& line) {
  return line.find_first_not_of(" ,") == std::string::npos ? std::string() : line;
}

// ENiGMA½'s DORINFOn.DEF: the fixed port, rate and minutes it writes for every caller, the
// first word of the user name as both first and last name, and -1 on line 13. Its graphics
// line is 2, which it means as ANSI colour; read as AVATAR it would send AVATAR codes to
// an ANSI terminal, the only kind ENiGMA½ serves.
bool IsEnigmaDorinfo(const Lines& l) {
  return l[4] == "COM1" && l[5] == "57600" && l[6] == "0" && !l[7].empty() && l[7] == l[8] && l[12] == "546" &&
         l.Optional(13) == "-1";
}

std::string TakeDorinfo(const Lines& l) {
  gSession.bbsName = l[1];
  gSession.comPort = LastChar(l[4]);
  gSession.speedText = l[5];
  gSession.callerName = l[7] + " " + l[8];
  gSession.location = LocationFrom(l[9]);
  gSession.graphics = l[10];
  gSession.securityLevel = l[11];
  gSession.minutesLeft = l[12];
  if (IsEnigmaDorinfo(l)) {
    gSession.callerName = l[7];
    const bool avatar = gSession.graphics == "2";
    if (avatar) gSession.graphics = "1";
    gSession.dropFileWarning = std::string("the drop file is ENiGMA 1/2's DORINFO, which gives ") +
                               (avatar ? "every caller as AVATAR (taken as ANSI here) and " : "") +
                               "only the first word of the user name; set dropFileType: DOOR (or DOOR32) in "
                               "this door's menu entry";
  }
  return {};
}

std::string TakeDoorSys(const Lines& l) {
  gSession.comPort = l[1].size() >= 4 ? l[1].substr(3, 1) : std::string();
  gSession.speedText = l[2] + " Baud";
  gSession.node = l[4];
  gSession.callerName = l[10];
  gSession.location = LocationFrom(l[11]);
  gSession.securityLevel = l[15];
  gSession.minutesLeft = l[19];
  gSession.alias = l[36];
  gSession.graphics = (l[20] == "GR" || l[20] == "RIP") ? "1" : "";
  return {};
}

std::string TakeInfoBbs(const Lines& l) {
  gSession.callerName = l[1];
  gSession.speedText = l[2];
  gSession.comPort = l[3];
  gSession.securityLevel = l[4];
  if (l[5] == "TRUE") gSession.comPort = "0";
  gSession.minutesLeft = l[7];
  gSession.graphics = l[8] == "TRUE" ? "1" : "";
  return {};
}

std::string TakeCallinfo(const Lines& l) {
  double code = RoundHalfEven(LeadingNumber(l[2]));
  if (!(code >= -32768 && code <= 32767)) return "has a speed code out of range on line 2";
  gSession.callerName = l[1];
  gSession.location = LocationFrom(l[3]);
  std::string text = IntToText(static_cast<int32_t>(code));
  // The codes are the BBS's own: 3 is 9600 and 4 is 2400.
  if (text == "1") text = "300 Baud";
  else if (text == "2") text = "1200 Baud";
  else if (text == "3") text = "9600 Baud";
  else if (text == "4") text = "2400 Baud";
  gSession.speedText = text;
  gSession.minutesLeft = l[5];
  gSession.graphics = l[6] == "MONO" ? "" : "1";
  gSession.comPort = LastChar(l[29]);
  if (l[28] == "LOCAL") gSession.comPort = "0";
  return {};
}

std::string TakeSfDat(const Lines& l) {
  gSession.callerName = l[2];
  gSession.speedText = l[5] + " Baud";
  gSession.comPort = l[6];
  gSession.minutesLeft = l[7];
  gSession.graphics = l[10] == "TRUE" ? "1" : "";
  // The caller's city and state, last of the longer SFDOORS.DAT that boards write today.
  gSession.location = LocationFrom(l.Optional(kSfDatLocationLine));
  return {};
}

std::string TakeChainTxt(const Lines& l) {
  double seconds = RoundHalfEven(LeadingNumber(l[16]));
  if (!(seconds >= -2147483648.0 && seconds <= 2147483647.0)) return "has seconds left out of range on line 16";
  // Line 2 is the name the caller goes by on the board, line 3 the real name.
  gSession.alias = l[2];
  gSession.callerName = l[3];
  gSession.securityLevel = l[11];
  gSession.graphics = l[14];
  int32_t minutes = static_cast<int32_t>(seconds) / 60;
  // As BASIC's STR$ writes a number: a leading blank where a minus sign would stand.
  gSession.minutesLeft = (minutes >= 0 ? " " : "") + IntToText(minutes);
  gSession.speedText = l[20];
  gSession.comPort = l[21];
  return {};
}

// DOOR32.SYS names the transport itself: line 1 the comm type (0 local, 1 serial, 2 telnet)
// and line 2 the handle. On Linux a handle is only of use when it is a socket the door
// inherited, connected to the caller; then it is the line whatever line 1 says. A caller on
// a serial or telnet connection without such a handle reaches the door on its standard
// input and output, which the machine's line setting covers.
std::string TakeDoor32Sys(const Lines& l) {
  std::optional<int> commType = LeadingInteger(l[1]);
  std::optional<int> handle = LeadingInteger(l[2]);
  if (handle && IsConnectedSocket(*handle)) {
    gSession.lineHandle = *handle;
    gSession.comPort = "1";
  } else if (commType && *commType == 0) {
    gSession.comPort = "0";
  } else {
    gSession.comPort = "1";
  }
  gSession.speedText = l[3] + " Baud";
  gSession.callerName = l[6];
  gSession.alias = l[7];
  gSession.securityLevel = l[8];
  gSession.minutesLeft = l[9];
  // Emulation: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP and 4 "maximum" (both of which speak ANSI).
  std::optional<int> emulation = LeadingInteger(l[10]);
  int mode = emulation.value_or(0);
  gSession.graphics = mode == 2 ? "2" : (mode == 1 || mode == 3 || mode == 4) ? "1" : "0";
  gSession.node = l[11];
  return {};
}

constexpr TextLayout kTextLayouts[] = {
    {1, "DORINFO*.DEF", 12, 13}, {2, "DOOR.SYS", 36, 36},   {3, "INFO.BBS", 8, 8},
    {4, "CALLINFO.BBS", 29, 29}, {5, "SF*.DAT", 10, kSfDatLocationLine},
    {6, "CHAIN.TXT", 21, 21},    {8, "DOOR32.SYS", 11, 11},
};

std::string TakeLayout(DropFileType type, const Lines& lines) {
  switch (type) {
    case 1: return TakeDorinfo(lines);
    case 2: return TakeDoorSys(lines);
    case 3: return TakeInfoBbs(lines);
    case 4: return TakeCallinfo(lines);
    case 5: return TakeSfDat(lines);
    case 6: return TakeChainTxt(lines);
    default: return TakeDoor32Sys(lines);
  }
}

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
  if (Contains(path, "DOOR32.SYS")) type = 8;
  return type;
}

// Each answers an empty text when the layout was read, or why it was not (for the error line).
constexpr char kCannotBeRead[] = "cannot be read";

std::string ReadTextLayout(const TextLayout& layout, const std::string& name) {
  DosTextFile file;
  if (!OpenDosText(file, name)) return kCannotBeRead;
  Lines lines;
  // Room for every line the layout reads, at once: grown by doubling, the small blocks left
  // behind stayed with the door for its whole session.
  lines.text.reserve(static_cast<std::size_t>(layout.linesRead) + 1);
  std::string line;
  while (static_cast<int>(lines.text.size()) <= layout.linesRead && ReadDosLine(file, line)) lines.text.push_back(line);
  if (file.failed) return kCannotBeRead;
  int got = static_cast<int>(lines.text.size()) - 1;
  std::string needs = std::string("; ") + layout.name + " needs " + std::to_string(layout.lineCount) + " lines";
  if (got == 0) return "is empty" + needs;
  if (got < layout.lineCount) return "ends after line " + std::to_string(got) + needs;
  return TakeLayout(layout.type, lines);
}

std::string ReadPcboard(const std::string& name) {
  std::string record;
  if (!ReadDosBytes(name, kPcboardRecord, record)) return kCannotBeRead;
  if (static_cast<int>(record.size()) < kPcboardRecord) {
    return "holds " + std::to_string(record.size()) + " bytes; PCBOARD.SYS needs " + std::to_string(kPcboardRecord);
  }
  gSession.graphics = record[11] == 'Y' ? "1" : "";
  gSession.speedText = TrimRight(record.substr(18, 5));
  gSession.callerName = TrimRight(record.substr(84, 25));
  gSession.minutesLeft = IntToText(static_cast<unsigned char>(record[109]));
  gSession.comPort = record.substr(125, 1);
  return {};
}

// The session has not started, so the caller sees nothing: the local screen is cleared and
// shows an empty line and the message (on the console, when the machine can tell one from
// the caller's line), and the message goes to the log and to the sysop's messages too,
// since no one may be watching the console.
[[noreturn]] void ErrorExit(const std::string& message) {
  Machine& machine = CurrentMachine();
  machine.BeginWithoutSession();
  uint8_t* cells = machine.ScreenMemory();
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  // From row 2 on, running on into the next rows as console output does; whatever would
  // fall below the last row is left off.
  constexpr std::size_t kCells = kScreenColumns * kScreenRows;
  std::size_t shown = 0;
  for (; shown < message.size() && kScreenColumns + shown < kCells; ++shown) {
    cells[(kScreenColumns + shown) * 2] = static_cast<uint8_t>(message[shown]);
  }
  std::size_t rowsUsed = (shown + kScreenColumns - 1) / kScreenColumns;
  int cursorRow = static_cast<int>(1 + (rowsUsed == 0 ? 1 : rowsUsed));
  machine.SetHardwareCursor(cursorRow > kScreenRows - 1 ? kScreenRows - 1 : cursorRow, 0);
  machine.ScreenChanged();
  machine.WriteLog("problem: " + message);
  machine.ReportToSysop(message);
  NoteDoorEndReason(DoorEndReason::NoDropFile);
  FinishDoorEnd();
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
  // The last character is never taken as a separator: there is nothing after it to raise.
  for (std::size_t p = 0; p + 1 < result.size(); ++p) {
    char c = result[p];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') capital(result[p + 1]);
  }
  return result;
}

void ReadDropFile() {
  gSession = SessionInfo{};
  std::string tail = CurrentMachine().CommandTail();
  std::size_t start = tail.find_first_not_of(' ');
  // The name as the BBS wrote it is what the file is looked up by (exactly first, then in
  // any case); the upper-cased path decides the type and appears in messages.
  std::string fileName = start == std::string::npos ? std::string() : tail.substr(start);
  gSession.dropFilePath = UpperAscii(fileName);
  gSession.dropFileName = fileName;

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
    const std::string notFound = "ERROR: " + fileName + " not found or BBS type not recognized";
    DropFileType type = TypeFromName(gSession.dropFilePath);
    if (type == -1) ErrorExit(notFound);
    gSession.dropFileType = type;
    std::string problem;
    if (type == 7) {
      problem = ReadPcboard(fileName);
    } else {
      for (const TextLayout& layout : kTextLayouts) {
        if (layout.type == type) problem = ReadTextLayout(layout, fileName);
      }
    }
    // The open answers whether the file is there; only a file that could not be read is
    // looked for, to tell one that is missing from one that is there but unreadable.
    if (problem == kCannotBeRead && FEXIST(fileName) == 0) ErrorExit(notFound);
    if (!problem.empty()) ErrorExit("ERROR: " + fileName + " " + problem);
    gSession.dropFileRead = true;
  }
  gSession.callerName = CapitalizeName(gSession.callerName);
}

}  // namespace tocsinet
