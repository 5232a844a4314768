// Owns: gDoorTexts, the door calls' own texts, and the door's calls that read and change them.
#include <string>

#include "doorkit/calls/kit_names.h"

namespace tocsinet {

DoorTexts gDoorTexts;

namespace {

std::string* DoorTextFor(DoorText which) {
  switch (which) {
    case kDoorTextPageStart: return &gDoorTexts.pageStart;
    case kDoorTextPageNotAvailable: return &gDoorTexts.pageNotAvailable;
    case kDoorTextPageNoAnswer: return &gDoorTexts.pageNoAnswer;
    case kDoorTextLightbarPrompt: return &gDoorTexts.lightbarPlainPrompt;
  }
  return nullptr;
}

}  // namespace

void SetDoorText(DoorText which, const std::string& text) {
  if (std::string* slot = DoorTextFor(which)) *slot = text;
}

std::string ReadDoorText(DoorText which) {
  const std::string* slot = DoorTextFor(which);
  return slot != nullptr ? *slot : std::string();
}

}  // namespace tocsinet
