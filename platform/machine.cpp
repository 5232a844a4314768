// Owns: the pointer to the machine in use and the termination hook.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

namespace {
Machine* gMachine = nullptr;
TerminationHandler gTerminationHandler = nullptr;
}  // namespace

Machine& TheMachine() {
  if (gMachine == nullptr) {
    std::fputs("tocsinet: no machine installed\n", stderr);
    std::abort();
  }
  return *gMachine;
}

void InstallMachine(Machine* machine) { gMachine = machine; }

void SetTerminationHandler(TerminationHandler handler) { gTerminationHandler = handler; }

TerminationHandler CurrentTerminationHandler() { return gTerminationHandler; }

void EndProgram(int status) {
  TheMachine().EndProgram(status);
  std::abort();  // a machine's EndProgram never returns
}
