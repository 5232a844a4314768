// Owns: the message for a kit call made before the session starts.
#include "doorkit/calls/misuse.h"

#include "doorkit/exit/exit_hooks.h"
#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

namespace tocsinet {

std::string gDoorProgram;

void RequireSession(const char* call) {
  // After the kit has ended the door (in an exit hook, a static destructor) a call is late,
  // not early: it does nothing, and must not end a program that is already ending.
  if (gKit.clockStarted || DoorEndBegun()) return;
  const std::string door = gDoorProgram.empty() ? std::string("the door") : gDoorProgram;
  const std::string message = door + ": " + call +
                              " was called before the session started; call ReadDropFile, "
                              "FillDoorKitTables and StartDoorSession first";
  Machine& machine = CurrentMachine();
  machine.BeginWithoutSession();
  machine.WriteLog("problem: " + message);
  machine.ReportToSysop(message);
  EndProgram(1);
}

}  // namespace tocsinet
