// Owns: the page of the sysop and the door's hooks around the chat and the shell.
#include "doorkit/calls/sysop_page.h"

#include <algorithm>

#include "doorkit/calls/kit_names.h"
#include "doorkit/calls/misuse.h"
#include "doorkit/chat/chat.h"
#include "doorkit/input/caller_keys.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"

namespace tocsinet {

PagingHours gPagingHours;
DoorHooks gDoorHooks;

namespace {

// The BIOS clock's ticks in a day, and in a second as the page counts them.
constexpr uint32_t kTicksPerDay = 1573040;
constexpr uint32_t kTicksPerRing = 18;
constexpr int kRingHertz = 880;
constexpr int kRingTicks = 2;

// Chats held so far: the page is answered once there is one more.
int gChatsHeld = 0;

bool WithinPagingHours() {
  const int now = static_cast<int>(static_cast<uint64_t>(BiosTicks() % kTicksPerDay) * 1440 / kTicksPerDay);
  const int start = gPagingHours.startMinute;
  const int end = gPagingHours.endMinute;
  if (start == end) return false;
  if (start < end) return now >= start && now < end;
  return now >= start || now < end;
}

}  // namespace

void SetPagingHours(int startMinute, int endMinute, int ringSeconds) {
  gPagingHours.startMinute = std::clamp(startMinute, 0, 24 * 60);
  gPagingHours.endMinute = std::clamp(endMinute, 0, 24 * 60);
  gPagingHours.ringSeconds = std::max(ringSeconds, 0);
}

void SetChatHooks(void (*before)(), void (*after)()) {
  gDoorHooks.beforeChat = before;
  gDoorHooks.afterChat = after;
}

void SetShellHooks(void (*before)(), void (*after)()) {
  gDoorHooks.beforeShell = before;
  gDoorHooks.afterShell = after;
}

int16_t PageSysop() {
  RequireSession("PageSysop");
  if (!WithinPagingHours()) {
    SendText(gDoorTexts.pageNotAvailable);
    return kPageNotAvailable;
  }
  SendText(gDoorTexts.pageStart);
  const int chatsBefore = gChatsHeld;
  Machine& machine = CurrentMachine();
  for (int ring = 0; ring < gPagingHours.ringSeconds; ++ring) {
    machine.PlayTone(kRingHertz, kRingTicks);
    SendText(".");
    const uint32_t start = BiosTicks();
    while (BiosTicks() - start < kTicksPerRing) {
      // The sysop's Alt-C is served here, as in every key wait.
      if (KeyWaiting() != 0) {
        const std::string local = ReadLocalKey();
        if (!local.empty()) {
          SysopChat();
          return kPageAnswered;
        }
        const std::string key = ReadCallerKey();
        if (key == "\x1B") {
          SendText(gKit.crLf);
          return kPageNoAnswer;
        }
      }
      if (gChatsHeld != chatsBefore) return kPageAnswered;
      machine.Sleep(true);
    }
  }
  SendText(gDoorTexts.pageNoAnswer);
  return kPageNoAnswer;
}

void ChatStarting() {
  if (gDoorHooks.beforeChat != nullptr) gDoorHooks.beforeChat();
}

void ChatEnded() {
  ++gChatsHeld;
  if (gDoorHooks.afterChat != nullptr) gDoorHooks.afterChat();
}

void ShellStarting() {
  if (gDoorHooks.beforeShell != nullptr) gDoorHooks.beforeShell();
}

void ShellEnded() {
  if (gDoorHooks.afterShell != nullptr) gDoorHooks.afterShell();
}

}  // namespace tocsinet
