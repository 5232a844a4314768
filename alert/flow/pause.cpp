// Owns: the program's pauses and its end after a problem.
#include "alert/flow/pause.h"

#include <cstdint>

#include <tocsinet/kit.h>

using namespace tocsinet;

void PauseSeconds(int seconds) {
  int32_t ticks = seconds * 182 / 10;
  for (int32_t i = 0; i < ticks; ++i) {
    if (TakeSysopKey()) return;
    // A caller who hangs up during the pause is let go at once.
    PauseTicks(1);
  }
}

void EndWithProblem(const std::string& line, const std::string& forTheLog) {
  WriteLog("problem: " + line + (forTheLog.empty() ? "" : " (" + forTheLog + ")"));
  SendLine(line);
  PauseSeconds(2);
  DoorExit();
}
