// Owns: the sysop's hot-key table and its poll, the carrier watch of the poll, the key wait
// with the caller's idle watch, and the two key reads (now, or after a wait).
// Does not own: what the hot keys start (doorkit/chat, doorkit/exit), the time check
// (doorkit/timing) or the keyboard and clock services themselves (lowlevel/console).
#include "doorkit/input/input.h"

#include <algorithm>
#include <array>

#include "doorkit/calls/misuse.h"
#include "doorkit/chat/chat.h"
#include "doorkit/input/caller_keys.h"
#include "doorkit/exit/exit.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace tocsinet {

namespace {

// PC scan codes of the Alt combinations the sysop has; BiosReadKey answers minus these.
constexpr int16_t kScanAltR = 19;
constexpr int16_t kScanAltH = 35;
constexpr int16_t kScanAltJ = 36;
constexpr int16_t kScanAltX = 45;
constexpr int16_t kScanAltC = 46;
constexpr int16_t kScanAltMinus = 130;
constexpr int16_t kScanAltEquals = 131;

// The warning goes out this many kit seconds before the idle end.
constexpr int32_t kIdleWarningLead = 30;

bool Always() { return true; }
bool ExitKeysOn() { return gKit.settings[12] == 1; }
bool TimeKeysOn() { return gKit.settings[14] == 1 && gKit.settings[9] != 0; }
bool ChatNotRunning() { return gKit.settings[16] == 0; }

void ExitToBbs() {
  NoteDoorEndReason(DoorEndReason::SysopExit);
  NoteEndReason("Alt-X, the sysop sent the caller back");
  DoorExit();
}

void ReturnToBbs() {
  NoteDoorEndReason(DoorEndReason::SysopReturn);
  NoteEndReason("Alt-R, the sysop sent the caller back");
  DoorExit();
}

void HangUpAndExit() {
  NoteDoorEndReason(DoorEndReason::SysopHangUp);
  NoteEndReason("Alt-H, the sysop hung up");
  HangUp();
  DoorExit();
}

// The chat and the shell hand the call back with the caller's idle time starting afresh:
// during the chat the caller was typing to the sysop, during the shell waiting as told, and
// neither is idleness. Counted on, a chat or shell longer than the time-out would have the
// wait give its 30-second warning and hang up in the same pass, as soon as the sysop is back.
void RestartIdleTime() { gKit.waitStartSeconds = ReadKitClock(); }

void ChatWithCaller() {
  SysopChat();
  RestartIdleTime();
}

void ShellToDos() {
  SysopShell();
  RestartIdleTime();
}

void TakeMinute() { gKit.sessionStartSeconds -= 60; }

void GiveMinute() {
  gKit.sessionStartSeconds += 60;
  // Lets the low-time warning come again once the caller has time in hand.
  if (gKit.sessionStartSeconds > 60) gKit.timeWarningGiven = 0;
}

// One row per hot key: what BiosReadKey gives for it, when it acts, what it does. A key
// pressed with Alt that is in no row (or whose condition is false) is taken and dropped.
struct HotKey {
  int16_t code;
  bool (*allowed)();
  void (*run)();
};

constexpr std::array kSysopKeys{
    HotKey{-kScanAltX, ExitKeysOn, ExitToBbs},
    HotKey{-kScanAltR, ExitKeysOn, ReturnToBbs},
    HotKey{-kScanAltH, Always, HangUpAndExit},
    HotKey{-kScanAltJ, Always, ShellToDos},
    HotKey{-kScanAltMinus, TimeKeysOn, TakeMinute},
    HotKey{-kScanAltEquals, TimeKeysOn, GiveMinute},
    HotKey{-kScanAltC, ChatNotRunning, ChatWithCaller},
};

// Kit seconds from the tick count ticks until the idle watch of the wait could act: its
// warning (unless warned) or its end; 0 when it may at once.
int32_t SecondsUntilIdleActs(uint32_t ticks, bool warned) {
  int32_t now = static_cast<int32_t>(ticks / 18);
  if (now - gKit.waitStartSeconds < 0) now += kKitSecondsPerDay;
  const int64_t idle = static_cast<int64_t>(now) - gKit.waitStartSeconds;
  // The comparisons are "greater than": each acts one second after its mark.
  int64_t until = static_cast<int64_t>(gKit.inactivitySeconds) - idle + 1;
  if (!warned) until = std::min(until, static_cast<int64_t>(gKit.inactivitySeconds) - kIdleWarningLead - idle + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(until, 0, kKitSecondsPerDay));
}

void RunHotKey(int16_t code) {
  for (const HotKey& key : kSysopKeys) {
    if (key.code != code) continue;
    if (key.allowed()) key.run();
    return;
  }
}

bool CarrierGone() { return gKit.settings[7] == 1 && SerialCarrierLost() != 0; }

}  // namespace

void PollHotKeys() {
  // The carrier is read before the key is acted on, and its end comes after the action:
  // a shell started by this poll runs to its end first.
  bool carrierLost = CarrierGone();
  // Only while Alt is down does the poll touch the keyboard buffer, so ordinary typing
  // stays there for the input operations.
  if (TestAltKey() == 0 && !gKit.inShell) RunHotKey(BiosReadKey());
  if (carrierLost) CarrierLostEnd();
}

void WatchCarrier() {
  if (CarrierGone()) CarrierLostEnd();
}

void PauseTicks(int32_t n) {
  Machine& machine = CurrentMachine();
  int64_t count = n < 0 ? -static_cast<int64_t>(n) : n;
  for (int64_t i = 0; i < count; ++i) {
    uint32_t start = machine.ReadTicks();
    while (machine.ReadTicks() == start) {
      machine.Sleep(false);
      WatchCarrier();
    }
  }
}

int16_t KeyWaiting() {
  // A door on the host machine that waits before its session has no caller yet: it is told
  // what to call first (the program's own start waits for no key before it).
  if (!gDoorProgram.empty()) RequireSession("KeyWaiting");
  PollHotKeys();
  int16_t callerWaiting = SerialCharWaiting() != 0 ? 1 : 0;
  int16_t localWaiting = 0;
  BiosKeyWaiting(localWaiting);
  return localWaiting != 0 ? 1 : callerWaiting;
}

void RestartIdleWatch(IdleWatch& watch) {
  gKit.waitStartSeconds = ReadKitClock();
  watch.since = gKit.waitStartSeconds;
  watch.warned = false;
}

void CheckIdleWatch(IdleWatch& watch) {
  // A chat or shell run by one of the polls has started the idle time again, and with it
  // the warning that belongs to it.
  if (gKit.waitStartSeconds != watch.since) {
    watch.since = gKit.waitStartSeconds;
    watch.warned = false;
  }
  int32_t now = ReadKitClock();
  TimeCheck(0);
  // The tick count starts again at midnight; a wait that runs across it counts on.
  if (now - gKit.waitStartSeconds < 0) now += kKitSecondsPerDay;
  int32_t idle = now - gKit.waitStartSeconds;
  if (idle > gKit.inactivitySeconds - kIdleWarningLead && !watch.warned) {
    BeepCaller();
    SendLine(gKit.messages[7]);
    watch.warned = true;
  }
  if (idle > gKit.inactivitySeconds) InactivityEnd();
}

void ReleaseUntilWaitActs(const IdleWatch& watch) {
  // Until input comes, the next thing a wait can do is the time check's or the idle
  // watch's: the time slice is given up until the first of them.
  const uint32_t ticks = BiosTicks();
  ReleaseTimeSliceUntil(ticks, std::min(SecondsUntilTimeCheckActs(ticks), SecondsUntilIdleActs(ticks, watch.warned)));
}

void WaitForKey() {
  if (!gDoorProgram.empty()) RequireSession("WaitForKey");
  IdleWatch watch;
  RestartIdleWatch(watch);
  for (;;) {
    if (KeyWaiting() != 0) return;
    if (gKit.settings[20] == 1) ReleaseUntilWaitActs(watch);
    PollHotKeys();
    CheckIdleWatch(watch);
  }
}

std::string ReadKeyNow() {
  TimeCheck(0);
  std::string key = ReadLocalKey();
  if (!key.empty()) return key;
  // An arrow or function key the caller's terminal sends as an escape sequence is one
  // extended key, as the sysop's is, and a NUL from the caller is a key, not "nothing there".
  return ReadCallerKey();
}

int QuietCallerByte(uint32_t ticks) {
  // The carrier is looked at whether the poll watches it or not: a lost one is the wait's
  // to handle.
  return CurrentMachine().SerialPeekQuietChar(ticks);
}

std::string GetKey() {
  if (!gDoorProgram.empty()) RequireSession("GetKey");
  TimeCheck(0);
  std::string key;
  do {
    WaitForKey();
    key = ReadKeyNow();
  } while (key.empty());
  return key;
}

}  // namespace tocsinet
