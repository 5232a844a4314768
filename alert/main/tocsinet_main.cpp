// The door's binary: the host machine and the alert program.
#include "alert/program.h"
#include "platform/host/host_machine.h"

int main(int argc, char** argv) {
  static HostMachine host(argc, argv);
  InstallMachine(&host);
  RunAlertProgram();
}
