// Owns: FillDoorKitTables and StartDoorSession, a door's tables and its session start.
#include <string>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/startup/banner_labels.h"
#include "doorkit/startup/startup.h"
#include "lowlevel/multitasker/multitasker.h"
#include "doorkit/startup/door_session.h"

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

}  // namespace

void FillDoorKitTables(KitMessages& messages, KitSettings& settings, const DoorIdentity& door) {
  FillProgramKitMessages(messages);
  FillProgramKitSettings(settings);
  messages[24] = BannerFor(door);
  messages[30] = gSession.callerName;
  messages[31] = gSession.location;
  messages[32] = gSession.speedText;
  messages[33] = gSession.comPort;
  messages[34] = gSession.graphics;
  messages[35] = gSession.minutesLeft;
}

void StartDoorSession(KitMessages& messages, const KitSettings& settings) {
  WriteBannerLabel(messages[24], 66, ModeLabel(messages[34]));
  WriteBannerLabel(messages[24], 74, MultitaskerLabel(DetectMultitasker()));
  int16_t commMode = 0;
  int16_t irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
}
