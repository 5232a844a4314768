// Owns: the message for a kit call made before the session starts.
#include "doorkit/calls/misuse.h"

#include "doorkit/state/kit_state.h"
#include "platform/machine.h"

std::string gDoorProgram;

void RequireSession(const char* call) {
  if (gKit.clockStarted) return;
  const std::string door = gDoorProgram.empty() ? std::string("the door") : gDoorProgram;
  const std::string message = door + ": " + call +
                              " was called before the session started; call ReadDropFile, "
                              "FillDoorKitTables and StartDoorSession first";
  Machine& machine = TheMachine();
  machine.BeginWithoutSession();
  machine.WriteLog("problem: " + message);
  machine.ReportToSysop(message);
  EndProgram(1);
}
