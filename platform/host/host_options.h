// The door's command line as a Linux sysop types it.
//
// Owns: `tocsinet [-D PATH] [-N NODE] [PATH]`, --help and --version, and the usage error
// for anything else that begins with '-'; the texts of the usage, the help and the version.
// Does not own: what the drop file's path means (the kit reads it) or the node's use
// (host_node.h).
#pragma once

#include <string>
#include <vector>

namespace tocsinet {

enum class CommandAction { RunDoor, ShowHelp, ShowVersion, WriteLogLine, UsageError };

struct CommandLine {
  CommandAction action = CommandAction::RunDoor;
  std::string dropFile;  // the kit's command tail: the drop file's path, blank for local
  std::string node;      // -N, blank when not given
  std::string problem;   // UsageError: what is wrong, one line
  std::string logLine;   // WriteLogLine: the text of --log
};

// arguments: argv[1] onwards. With no option the arguments are joined by single blanks, as
// a DOS command tail is, so a path with a blank in it still arrives whole.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A setting in --help's list: its name and what it is (a line end starts a next line).
struct HelpSetting {
  std::string name;
  std::string about;
};

// The usage lines, ending in a line end.
std::string UsageText(const std::string& program = "tocsinet");
// The usage, what the door does, the settings it reads (the door's own, then the kit's),
// where its log goes now and, when the door has one, its manual page.
std::string HelpText(const std::string& program, const std::string& about,
                     const std::vector<HelpSetting>& doorSettings, const std::string& manual);
// "PROGRAM VERSION", and the build on a second line when there is one.
std::string VersionText(const std::string& version, const std::string& build,
                        const std::string& program = "tocsinet");

}  // namespace tocsinet
