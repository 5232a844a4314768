// Owns: InstallHostMachine, the door's command line and the host machine made from it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/calls/misuse.h"
#include "platform/host/host_heap.h"
#include "platform/host/host_log.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_node.h"
#include "platform/host/host_options.h"
#include "platform/machine.h"
#include "tocsinet/kit.h"

namespace tocsinet {

namespace {

void Print(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The door's own settings, for --help's list above the kit's.
std::vector<HelpSetting> HelpSettings(const DoorIdentity& door) {
  std::vector<HelpSetting> settings;
  for (const DoorSetting& setting : door.settings) settings.push_back({setting.name, setting.about});
  return settings;
}

}  // namespace

void InstallHostMachine(int argc, char** argv, const DoorIdentity& door) {
  TuneHostHeap();
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandAction::ShowHelp:
      Print(stdout, HelpText(door.program, door.about, HelpSettings(door), door.manual));
      std::exit(0);
    case CommandAction::ShowVersion:
      Print(stdout, VersionText(door.version, door.build, door.program));
      std::exit(0);
    case CommandAction::UsageError:
      // A BBS that runs the door with a wrong command line shows the sysop nothing: the
      // log says why the caller came straight back.
      WriteHostLog("usage error: " + line.problem + "; the door did not run");
      Print(stderr, door.program + ": " + line.problem + "\n" + UsageText(door.program));
      std::exit(2);
    case CommandAction::WriteLogLine:
      if (!line.node.empty()) SetNodeOption(line.node);
      WriteHostLog(line.logLine);
      std::exit(0);
    case CommandAction::RunDoor:
      break;
  }
  if (!line.node.empty()) SetNodeOption(line.node);
  gDoorProgram = door.program;
  // The machine lives as long as the process and is never destroyed: the door's own static
  // destructors and atexit functions, which run after the kit has ended the door, may still
  // reach it. A door that returns from main instead of ending through the kit still has its
  // terminals, its line and the room given back.
  static HostMachine* host = new HostMachine(line.dropFile);
  std::atexit([] { host->RestoreAll(); });
  InstallMachine(host);
}

}  // namespace tocsinet
