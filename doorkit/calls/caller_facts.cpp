// Owns: the caller's facts read from the session record and the drop file, and the
// caller's minutes.
#include "doorkit/calls/caller_facts.h"

#include <vector>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "platform/dosfiles.h"

namespace tocsinet {

namespace {

// Drop files are a few dozen short lines; a file that runs on is read no further than this.
constexpr std::size_t kLinesKept = 64;
constexpr int kDefaultRows = 24;

// lines[n] is line n; a line the file does not have is empty.
std::vector<std::string> ReadLines(const std::string& name) {
  std::vector<std::string> lines(1);
  DosTextFile file;
  if (!OpenDosText(file, name)) return lines;
  std::string line;
  while (lines.size() <= kLinesKept && ReadDosLine(file, line)) lines.push_back(line);
  return lines;
}

std::string Line(const std::vector<std::string>& lines, std::size_t n) {
  return n < lines.size() ? lines[n] : std::string();
}

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The leading whole number of a text, 0 when it has none (or one past the range of a count).
int32_t Number(const std::string& text) {
  std::string t = Trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t value = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    value = value * 10 + (t[i] - '0');
    if (value > 2147483647) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// A screen of fewer than 5 or more than 200 rows is no count a board means (some write 0 for
// "unknown"); paging by it would ask "More?" after every line or never.
int SensibleRows(int32_t rows) { return rows >= 5 && rows <= 200 ? rows : 0; }

void TakeLayoutFacts(CallerFacts& facts) {
  const std::vector<std::string> l = ReadLines(gSession.dropFileName);
  switch (gSession.dropFileType) {
    case 1: {
      facts.bbsName = Trimmed(Line(l, 1));
      facts.sysopName = Trimmed(Trimmed(Line(l, 2)) + " " + Trimmed(Line(l, 3)));
      // DORINFO1.DEF is node 1's; a board with more nodes writes DORINFOn.DEF for node n.
      const std::string& path = gSession.dropFilePath;
      std::size_t at = path.rfind("DORINFO");
      if (at != std::string::npos) {
        int node = 0;
        for (std::size_t i = at + 7; i < path.size() && path[i] >= '0' && path[i] <= '9' && node < 10000; ++i) {
          node = node * 10 + (path[i] - '0');
        }
        facts.node = node;
      }
      break;
    }
    case 2:
      facts.screenRows = SensibleRows(Number(Line(l, 21)));
      facts.userNumber = Number(Line(l, 26));
      facts.sysopName = Trimmed(Line(l, 35));
      break;
    case 8:
      facts.userNumber = Number(Line(l, 5));
      break;
    case 6:
      facts.userNumber = Number(Line(l, 1));
      facts.screenRows = SensibleRows(Number(Line(l, 10)));
      facts.bbsName = Trimmed(Line(l, 22));
      facts.sysopName = Trimmed(Line(l, 23));
      break;
    case 4:
      facts.securityLevel = Number(Line(l, 4));
      facts.userNumber = Number(Line(l, 8));
      break;
    case 5:
      facts.userNumber = Number(Line(l, 1));
      facts.securityLevel = Number(Line(l, 11));
      break;
    default:
      break;
  }
}

}  // namespace

CallerFacts ReadCallerFacts() {
  CallerFacts facts;
  facts.name = Trimmed(gSession.callerName);
  facts.alias = Trimmed(gSession.alias);
  facts.location = gSession.location;
  facts.securityLevel = Number(gSession.securityLevel);
  facts.node = Number(gSession.node);
  facts.bbsName = Trimmed(gSession.bbsName);
  facts.displayMode = gKit.clockStarted ? gKit.displayMode : static_cast<int16_t>(Number(gSession.graphics));
  facts.speed = gSession.speedText;
  facts.port = gSession.comPort;
  facts.dropFileName = gSession.dropFileName;
  facts.dropFileType = gSession.dropFileType;
  if (gSession.dropFileRead) TakeLayoutFacts(facts);
  return facts;
}

int CallerScreenRows() {
  const int rows = gSession.dropFileRead ? ReadCallerFacts().screenRows : 0;
  return rows > 0 ? rows : kDefaultRows;
}

int16_t ReadDisplayMode() { return gKit.displayMode; }

int32_t ReadMinutesLeft() {
  if (!gKit.clockStarted) return 0;
  const int64_t elapsed = static_cast<int64_t>(SessionClock()) - gKit.sessionStartSeconds;
  const int64_t remaining = static_cast<int64_t>(gKit.timeLimitSeconds) - elapsed;
  return static_cast<int32_t>(remaining / 60 + 1);
}

void AdjustMinutes(int32_t minutes) {
  if (!gKit.clockStarted) return;
  const int64_t moved = static_cast<int64_t>(gKit.sessionStartSeconds) + static_cast<int64_t>(minutes) * 60;
  // Held within ten days either way (no call's time), so that no count wraps round.
  const int64_t bound = 10LL * kKitSecondsPerDay;
  gKit.sessionStartSeconds = static_cast<int32_t>(moved > bound ? bound : (moved < -bound ? -bound : moved));
  // The low-time warning may come again once the caller has time in hand.
  if (minutes > 0) gKit.timeWarningGiven = 0;
  TimeCheck(0);
}

}  // namespace tocsinet
