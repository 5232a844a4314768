// Owns: FillDoorKitTables and StartDoorSession, a door's tables and its session start.
#include <string>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/startup/banner_labels.h"
#include "doorkit/startup/caller.h"
#include "doorkit/startup/startup.h"
#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/machine.h"
#include "doorkit/startup/door_session.h"

namespace tocsinet {

namespace {

// The banner's layout: the door's title and the sysop's keys on the left, the terminal-mode
// label from column 66 and the multitasker's from column 74.
constexpr std::size_t kBannerKeysWidth = 65;
const std::string kSysopKeys = "  Alt: C Chat  J Shell  H Hang up  X Exit  -/= Time";

std::string BannerFor(const DoorIdentity& door) {
  std::string title = " " + door.title + (door.version.empty() ? "" : " " + door.version);
  // The keys matter more to the sysop than a long title: the title gives way first.
  if (title.size() + kSysopKeys.size() > kBannerKeysWidth) {
    title.resize(kBannerKeysWidth > kSysopKeys.size() ? kBannerKeysWidth - kSysopKeys.size() : 0);
  }
  std::string banner = title + kSysopKeys;
  banner.resize(80, ' ');
  return banner;
}

// What the log's first line says of the drop file: its type and the path as given.
std::string DropFileDescription() {
  static constexpr char kTypeNames[][13] = {"none (local)", "DORINFO*.DEF", "DOOR.SYS", "INFO.BBS",
                                               "CALLINFO.BBS", "SF*.DAT",      "CHAIN.TXT", "PCBOARD.SYS",
                                               "DOOR32.SYS"};
  int type = gSession.dropFileType;
  std::string name = type >= 0 && type <= 8 ? kTypeNames[type] : "unknown";
  if (!gSession.dropFileRead) return name;
  return name + " " + gSession.dropFileName;
}

// The caller as the status line shows them (the door may have changed the name and the
// location in its tables), the drop file and the line.
void LogStart(const KitMessages& messages) {
  std::string line = CurrentMachine().DescribeLine();
  CurrentMachine().WriteLog("start: caller " + CallerLogText(messages[30], gSession.securityLevel, messages[31]) +
                        ", drop file " + DropFileDescription() + (line.empty() ? "" : ", " + line));
  if (!gSession.dropFileWarning.empty()) CurrentMachine().WriteLog("problem: " + gSession.dropFileWarning);
}

}  // namespace

void FillDoorKitTables(KitMessages& messages, KitSettings& settings, const DoorIdentity& door) {
  FillProgramKitMessages(messages);
  FillProgramKitSettings(settings);
  messages[24] = BannerFor(door);
  messages[30] = ShownCallerName();
  messages[31] = gSession.location;
  messages[32] = gSession.speedText;
  messages[33] = gSession.comPort;
  messages[34] = gSession.graphics;
  messages[35] = gSession.minutesLeft;
}

void StartDoorSession(KitMessages& messages, const KitSettings& settings) {
  // The host opens the console and chooses the caller's line once it knows whether the
  // session is local and whether the drop file named the caller's socket. The machine has
  // the last word on local: where a door's own terminal is the caller's, a drop file that
  // says port 0 is a caller all the same, and the sysop may ask for a local session outright.
  CurrentMachine().NoteDropFileNode(gSession.node);
  bool saysLocal = ParseNumber(gSession.comPort) == 0;
  bool local = CurrentMachine().ChooseLocalSession(gSession.dropFileRead, saysLocal);
  if (local) {
    // No line at all: a port the door chose of its own is not opened either.
    gSession.comPort = "0";
    messages[33] = gSession.comPort;
  } else if (saysLocal) {
    gSession.comPort = "1";
    // The port message is what the kit opens: it follows unless the door chose its own.
    if (ParseNumber(messages[33]) == 0) messages[33] = gSession.comPort;
  }
  // Before the session begins, so that the console shows it as it opens.
  if (!gSession.dropFileWarning.empty()) CurrentMachine().ReportToSysop(gSession.dropFileWarning);
  CurrentMachine().BeginSession(local, gSession.lineHandle);
  LogStart(messages);
  WriteBannerLabel(messages[24], 66, ModeLabel(messages[34]));
  WriteBannerLabel(messages[24], 74, MultitaskerLabel(DetectMultitasker()));
  int16_t commMode = 0;
  int16_t irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
  CurrentMachine().DescribeSession({messages[30], gSession.securityLevel, messages[31]});
}

}  // namespace tocsinet
