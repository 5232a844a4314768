// Owns: the command line, its usage, help and version texts.
#include "platform/host/host_options.h"

#include <cstdlib>

#include "platform/host/host_log.h"
#include "platform/host/host_node.h"

namespace tocsinet {

namespace {

// "-D PATH" or, as some door kits take it, "-DPATH": the value, or false when missing.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string& value) {
  const std::string& option = arguments[i];
  // Anything after the two option characters is the value, so "-N12" gives "12" and the index
  // stays on this word.
  if (option.size() > 2) {
    value = option.substr(2);
    return true;
  }
  // The next word is the value whatever it starts with: "-D -N" makes "-N" the path. Moving the
  // index here keeps the caller's loop from reading the value again as a word of its own.
  if (i + 1 >= arguments.size()) return false;
  value = arguments[++i];
  return true;
}

// Starts from a fresh CommandLine, so nothing parsed before the error reaches the caller along
// with it.
CommandLine Problem(const std::string& text) {
  CommandLine line;
  line.action = CommandAction::UsageError;
  line.problem = text;
  return line;
}

}  // namespace

// Reads the words from left to right and leaves the conflicts between them until after the loop,
// since options and paths may come in any order. The first bad option ends the parse, and so does
// --help or --version, so whichever of these stands first decides the result.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> paths;
  bool optionGiven = false;
  bool optionsEnded = false;
  std::string dropFileOption;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The empty test must come before the look at the first character. An empty word counts as a
    // path, while a lone "-" goes on to be refused as an unknown option.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      // Later words are paths even with a leading dash. This does not count as an option given, so
      // several words after it are still joined into one path.
      optionsEnded = true;
      continue;
    }
    if (argument == "--help") {
      line.action = CommandAction::ShowHelp;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandAction::ShowVersion;
      return line;
    }
    // A line of a start-up script's own, written by the door's log code (its file rule,
    // whole lines, safe text) instead of a script's own append.
    if (argument == "--log") {
      if (i + 1 >= arguments.size()) return Problem("--log needs the line to write");
      // The following word is taken as it stands, dash or not; a repeated --log keeps the last
      // line.
      line.logLine = arguments[++i];
      // Parsing goes on after this, so that a -N behind --log still counts.
      line.action = CommandAction::WriteLogLine;
      optionGiven = true;
      continue;
    }
    if (argument.rfind("-D", 0) == 0) {
      // An empty path is refused here, which lets the checks after the loop read an empty
      // dropFileOption as "no -D".
      if (!TakeValue(arguments, i, dropFileOption) || dropFileOption.empty()) {
        return Problem("-D needs the drop file's path");
      }
      optionGiven = true;
      continue;
    }
    if (argument.rfind("-N", 0) == 0) {
      if (!TakeValue(arguments, i, line.node)) return Problem("-N needs the node's number");
      // The check allows blanks around the digits, and the text is kept with them; SetNodeOption
      // trims it.
      if (!IsNodeNumber(line.node)) return Problem("-N takes a node number, not '" + line.node + "'");
      optionGiven = true;
      continue;
    }
    return Problem("unknown option '" + argument + "'");
  }
  // Must come before the path rules below, which would otherwise take stray words as a drop file.
  if (line.action == CommandAction::WriteLogLine) {
    if (!paths.empty() || !dropFileOption.empty()) return Problem("--log takes no drop file");
    return line;
  }
  if (!dropFileOption.empty() && !paths.empty()) {
    return Problem("two drop files: -D " + dropFileOption + " and " + paths.front());
  }
  if (!dropFileOption.empty()) {
    line.dropFile = dropFileOption;
  } else if (optionGiven && paths.size() > 1) {
    // With options the words are the shell's own: a path with a blank comes quoted.
    return Problem("more than one drop file: '" + paths[0] + "' and '" + paths[1] + "'");
  } else {
    // Without options, several words are one path with blanks in it: C:\MY and BBS\DOOR.SYS become
    // "C:\MY BBS\DOOR.SYS". One word is used as it is, and no words add nothing.
    for (std::size_t i = 0; i < paths.size(); ++i) line.dropFile += (i > 0 ? " " : "") + paths[i];
  }
  return line;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [-D PATH] [-N NODE] [PATH]\n"
         "       " + program + " [-N NODE] --log LINE\n"
         "       " + program + " --help | --version\n";
}

namespace {

// One row of the settings list: the name in a column of its own, the text beside it, each
// further line of the text under the first.
std::string SettingRow(const HelpSetting& setting) {
  // Two leading blanks and this width start the text at column 27, as the fixed rows in HelpText
  // do by hand; change both together.
  constexpr std::size_t kNameColumn = 25;
  std::string indent(2 + kNameColumn, ' ');
  std::string row = "  " + setting.name;
  // A name of 24 characters still gets one blank after it; from 25 on, the text moves to the next
  // line so that the two never touch.
  if (setting.name.size() < kNameColumn) {
    row += std::string(kNameColumn - setting.name.size(), ' ');
  } else {
    row += "\n" + indent;
  }
  for (char c : setting.about) {
    row += c;
    if (c == '\n') row += indent;
  }
  return row + "\n";
}

}  // namespace

// The door's own settings are listed ahead of the shared ones, and the log's destination is asked
// for at each call. An empty manual leaves out the closing "See" line.
std::string HelpText(const std::string& program, const std::string& about,
                     const std::vector<HelpSetting>& doorSettings, const std::string& manual) {
  std::string settings;
  for (const HelpSetting& setting : doorSettings) settings += SettingRow(setting);
  return UsageText(program) + "\n" + about +
         "\n"
         "  PATH, -D PATH   the drop file the BBS wrote (DOOR.SYS, DOOR32.SYS, DORINFO1.DEF,\n"
         "                  CHAIN.TXT, ...); none: a local session on this terminal\n"
         "  -N NODE         the node, for the log (else the drop file's, else the process id)\n"
         "  --log LINE      writes LINE to the log as the door does and ends (for start-up\n"
         "                  scripts)\n"
         "  --help          this text\n"
         "  --version       the version and the build\n"
         "\n"
         "Settings (environment):\n" +
         settings +
         "  TOCSINET_LINE            the caller's line: stdio (default), socket[:FD], telnet[:FD],\n"
         "                           tty:PATH, connect[+telnet]:HOST:PORT, unix[+telnet]:PATH;\n"
         "                           local: a local session on this terminal, whatever the drop\n"
         "                           file says (a drop file that says local is a caller on stdio)\n"
         "  TOCSINET_CALLER_CHARSET  cp437 (default), utf8, or each way: keys=utf8,output=cp437\n"
         "  TOCSINET_CONSOLE         the sysop's console: auto (default), a terminal's path, none\n"
         "  TOCSINET_CONSOLE_TERM    the terminal type of a console named by path\n"
         "  TOCSINET_SOUND           auto (default), pcspkr[:PATH], alsa[:DEVICE], bell, none,\n"
         "                           log:PATH\n"
         "  TOCSINET_LOG             syslog (default), a file's path (with a /), or none; without\n"
         "                           syslog, tocsinet.log in the door's folder\n"
         "  TOCSINET_SYSLOG_SOCKET   syslog's socket (default /dev/log)\n"
         "  TOCSINET_ROOM            the sysop's room folder, or none\n"
         "  TOCSINET_DRIVE_X         the folder that DOS drive X: names (C:\\BBS\\...)\n"
         "  COMSPEC                  the command interpreter of the sysop's shell (else SHELL,\n"
         "                           else /bin/sh)\n"
         "\n"
         "The log (each session's start, outcome, problems and end) goes to\n"
         "  " +
         DescribeHostLogDestination() + ".\n" + (manual.empty() ? "" : "See " + manual + ".\n");
}

// An empty build leaves only the line with program and version.
std::string VersionText(const std::string& version, const std::string& build, const std::string& program) {
  return program + " " + version + "\n" + (build.empty() ? "" : "build " + build + "\n");
}

}  // namespace tocsinet
