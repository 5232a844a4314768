// Names for the kit's two tables, and the texts of the door calls that a door may change.
//
// Owns: KitSetting and KitMessage (the indexes of KitSettings and KitMessages, with their
// defaults as FillDoorKitTables writes them), DoorTexts and gDoorTexts.
// Does not own: the tables themselves (doorkit/state) or what reads each entry.
#pragma once

#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// The texts of the door calls that the kit's tables do not hold; a door may change any of
// them at any time. Defaults as shown.
struct DoorTexts {
  std::string pageStart = "\r\nPaging the Sysop";          // PageSysop, then a dot a second
  std::string pageNotAvailable = "\r\nThe Sysop is not available right now.\r\n";
  std::string pageNoAnswer = "\r\nThe Sysop did not answer; try again later.\r\n";
  std::string lightbarPlainPrompt = "Your choice: ";        // ShowLightbarMenu in plain text
};

extern DoorTexts gDoorTexts;

}  // namespace tocsinet
