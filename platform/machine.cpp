// Owns: the pointer to the machine in use and the termination hook.
#include "platform/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
Machine* gMachine = nullptr;
TerminationHandler gTerminationHandler = nullptr;
}  // namespace

Machine& TheMachine() {
  if (gMachine == nullptr) {
    // A door that calls the kit before InstallHostMachine: its author is told which call
    // comes first, and the door ends as a failed run, not as a crash with a core file.
    const std::string line = std::string(program_invocation_short_name) +
                             ": the door kit was called before its machine was installed; call "
                             "InstallHostMachine(argc, argv, door) first\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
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
