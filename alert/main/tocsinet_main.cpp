// The door's binary: the command line, the host machine and the alert program.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alert/alert_state.h"
#include "alert/program.h"
#include "platform/host/host_log.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_node.h"
#include "platform/host/host_options.h"

#ifndef TOCSINET_BUILD
#define TOCSINET_BUILD "unknown"
#endif

namespace {

void Print(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandAction::ShowHelp:
      Print(stdout, HelpText());
      return 0;
    case CommandAction::ShowVersion:
      Print(stdout, VersionText(AlertState{}.version, TOCSINET_BUILD));
      return 0;
    case CommandAction::UsageError:
      // A BBS that runs the door with a wrong command line shows the sysop nothing: the
      // log says why the caller came straight back.
      WriteHostLog("usage error: " + line.problem + "; the door did not run");
      Print(stderr, "tocsinet: " + line.problem + "\n" + UsageText());
      return 2;
    case CommandAction::RunDoor:
      break;
  }
  if (!line.node.empty()) SetNodeOption(line.node);
  static HostMachine host(line.dropFile);
  InstallMachine(&host);
  RunAlertProgram();
}
