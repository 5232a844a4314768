// Owns: the program's pauses and its end after a problem.
#include "alert/flow/pause.h"

#include <cstdint>

#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"

using namespace tocsinet;

void PauseSeconds(int seconds) {
  int32_t ticks = seconds * 182 / 10;
  for (int32_t i = 0; i < ticks; ++i) {
    int16_t waiting = 0;
    BiosKeyWaiting(waiting);
    if (waiting != 0) {
      ReadLocalKey();
      return;
    }
    // A caller who hangs up during the pause is let go at once.
    PauseTicks(1);
  }
}

void EndWithProblem(const std::string& line, const std::string& forTheLog) {
  TheMachine().WriteLog("problem: " + line + (forTheLog.empty() ? "" : " (" + forTheLog + ")"));
  SendLine(line);
  PauseSeconds(2);
  DoorExit();
}
