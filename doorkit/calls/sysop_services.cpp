// Owns: the machine's services as kit.h gives them to a door: the sysop's speaker and
// keyboard, the room's word for the door's own state, a command line run for the sysop, the
// console's presence, the door's environment and the clock's ticks.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lowlevel/console/console.h"
#include "platform/machine.h"
#include "tocsinet/kit.h"

namespace tocsinet {

void PlayTone(int hertz, int ticks) { CurrentMachine().PlayTone(hertz, ticks); }

bool TakeSysopKey() {
  int16_t waiting = 0;
  BiosKeyWaiting(waiting);
  if (waiting == 0) return false;
  ReadLocalKey();
  return true;
}

void ShowOwnDoorState(const std::string& name) { CurrentMachine().SetOwnDoorState(name); }

void EndOwnDoorState() { CurrentMachine().SetDoorState(DoorState::OnLine); }

int RunCommandLine(const std::string& commandLine,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  CurrentMachine().SetChildEnvironment(environment);
  return CurrentMachine().RunCommand(commandLine);
}

bool HasSysopConsole() { return CurrentMachine().HasConsole(); }

std::optional<std::string> ReadEnvironment(const std::string& name) { return CurrentMachine().GetEnv(name); }

uint32_t ReadClockTicks() { return BiosTicks(); }

}  // namespace tocsinet
