// The door's binary: the host machine made from the command line, and the alert program.
#include <tocsinet/kit.h>

#include "alert/alert_state.h"
#include "alert/program.h"

using namespace tocsinet;

#ifndef TOCSINET_BUILD
#define TOCSINET_BUILD "unknown"
#endif

int main(int argc, char** argv) {
  DoorIdentity door;
  door.program = "tocsinet";
  door.title = "Tocsinet";
  door.version = AlertState{}.version;
  door.about = kTocsinetAbout;
  door.build = TOCSINET_BUILD;
  // RA is Tocsinet's own: the kit never reads it.
  door.settings = {{"RA", "the BBS folder holding DORINFO1.DEF (and PAGESTAT.RA)"}};
  door.manual = "tocsinet(1)";
  InstallHostMachine(argc, argv, door);
  RunAlertProgram();
}
