// Owns: the door's exit hooks, its exit status, the reason of the end under way, and the last
// steps of every end.
#include "doorkit/exit/exit_hooks.h"

#include <array>
#include <exception>

#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

// How long the hooks and the program's end together may take before the machine cuts them
// off: the BBS gives the node to the next caller only once the door has gone, and sends
// SIGKILL after a few seconds.
constexpr int kEndBoundMs = 3000;
constexpr std::size_t kMaxHooks = 32;

struct ExitHookEntry {
  DoorExitHook hook = nullptr;
  void* context = nullptr;
};

std::array<ExitHookEntry, kMaxHooks> gHooks{};
std::size_t gHookCount = 0;
int gExitStatus = 0;
DoorEndReason gEndReason = DoorEndReason::BackToBbs;
bool gEndReasonNamed = false;
bool gHooksStarted = false;

}  // namespace

bool AddDoorExitHook(DoorExitHook hook, void* context) {
  if (hook == nullptr || gHookCount == kMaxHooks) return false;
  gHooks[gHookCount++] = {hook, context};
  return true;
}

void SetDoorExitStatus(int status) { gExitStatus = status; }

DoorEndReason CurrentDoorEndReason() { return gEndReason; }

void NoteDoorEndReason(DoorEndReason reason) {
  if (gEndReasonNamed || gHooksStarted) return;
  gEndReasonNamed = true;
  gEndReason = reason;
}

// Read with the kit's own exit flag, so that a process that starts the kit afresh (a test
// running call after call) starts with no end under way.
bool DoorEndBegun() { return gHooksStarted && gKit.exitRunning != 0; }

void FinishDoorEnd() {
  // An end entered from inside a hook (a hook that calls DoorExit) skips the hooks that
  // have not run yet and ends the program at once.
  if (!gHooksStarted) {
    gHooksStarted = true;
    gKit.exitRunning = 1;
    CurrentMachine().BeginProgramEnd(gExitStatus, kEndBoundMs);
    // Last registered, first run: a door's later parts rely on its earlier ones.
    while (gHookCount > 0) {
      const ExitHookEntry entry = gHooks[--gHookCount];
      try {
        entry.hook(gEndReason, entry.context);
      } catch (const std::exception& error) {
        CurrentMachine().WriteLog(std::string("exit hook failed: ") + error.what());
      } catch (...) {
        CurrentMachine().WriteLog("exit hook failed: an exception of unknown kind");
      }
    }
  }
  EndProgram(gExitStatus);
}

void ForgetEndUnderWay() {
  gEndReason = DoorEndReason::BackToBbs;
  gEndReasonNamed = false;
  gHooksStarted = false;
}

void ForgetDoorExitHooks() {
  gHookCount = 0;
  gExitStatus = 0;
  ForgetEndUnderWay();
}

}  // namespace tocsinet
