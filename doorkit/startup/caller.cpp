// Owns: the caller's name and description for the status line, the log and the room.
#include "doorkit/startup/caller.h"

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "platform/dosfiles.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

bool HasText(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

// Two names are one when they differ only in the case of letters or in trailing blanks
// (DORINFO1.DEF's name is upper-cased, a drop file's is cased, an empty last name leaves a
// blank behind).
std::string NameKey(const std::string& name) {
  std::string key = UpperAscii(name);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

std::string OrNotGiven(const std::string& field) { return HasText(field) ? field : "(not given)"; }

}  // namespace

std::string ShownCallerName() { return HasText(gSession.alias) ? gSession.alias : gSession.callerName; }

std::string CallerLogText(const std::string& name, const std::string& securityLevel, const std::string& location) {
  std::string text = OrNotGiven(name);
  if (HasText(gSession.callerName) && NameKey(gSession.callerName) != NameKey(name)) {
    text += " (drop file name " + gSession.callerName + ")";
  }
  return text + ", level " + OrNotGiven(securityLevel) + ", location " + OrNotGiven(location);
}

void DescribeCaller(const std::string& name, const std::string& securityLevel, const std::string& location) {
  if (!gKit.clockStarted) return;
  gKit.messages[30] = name;
  gKit.messages[31] = location;
  CurrentMachine().WriteLog("caller: " + CallerLogText(name, securityLevel, location));
  CurrentMachine().DescribeSession({name, securityLevel, location});
  // The whole status line afresh: a shorter name must not leave the end of the longer one.
  TimeCheck(1);
}

}  // namespace tocsinet
