// Owns: the pointer to the machine in use and the termination hook.
#include "platform/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tocsinet {

namespace machine_seam {
Machine* gInstalled = nullptr;
}  // namespace machine_seam

namespace {
TerminationHandler gTerminationHandler = nullptr;
ChildTimeKeeper gChildTimeKeeper = nullptr;
}  // namespace

Machine::~Machine() = default;

Machine& TheMachine() {
  if (machine_seam::gInstalled == nullptr) {
    // A door that calls the kit before InstallHostMachine: its author is told which call
    // comes first, and the door ends as a failed run, not as a crash with a core file.
    const std::string line = std::string(program_invocation_short_name) +
                             ": the door kit was called before its machine was installed; call "
                             "InstallHostMachine(argc, argv, door) first\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return *machine_seam::gInstalled;
}

int Machine::SerialPeekQuietChar(uint32_t ticks) {
  if (ReadTicks() != ticks) return -1;
  uint16_t key = 0;
  if (PeekKey(key) || (ShiftFlags() & kShiftAlt) != 0) return -1;
  if (SerialCarrierLost() != 0) return -1;
  return SerialPeekChar();
}

void InstallMachine(Machine* machine) { machine_seam::gInstalled = machine; }

void SetTerminationHandler(TerminationHandler handler) { gTerminationHandler = handler; }

TerminationHandler CurrentTerminationHandler() { return gTerminationHandler; }

void SetChildTimeKeeper(ChildTimeKeeper keeper) { gChildTimeKeeper = keeper; }

ChildTimeKeeper CurrentChildTimeKeeper() { return gChildTimeKeeper; }

void EndProgram(int status) {
  TheMachine().EndProgram(status);
  std::abort();  // a machine's EndProgram never returns
}

}  // namespace tocsinet
