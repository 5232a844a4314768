// tocsinet-sysop [N | --list]: the sysop's room, where every door of the board can be
// watched and taken over from one terminal.
//
// Owns: the command line, the folder's choice, and the start and end of each way of running
// (the live table, a node attached at once, the list printed once).
// Does not own: the loop on the terminal (sysop_console.h), the list (room_list.h), what
// both room programs share (room_program.h) or the folder's rules (room/room_folder.h).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "room/room_folder.h"
#include "room/room_list.h"
#include "sysop/main/room_program.h"
#include "sysop/sysop_console.h"
#ifdef TOCSINET_WITH_WEB
#include "web/web_server.h"
#endif

using namespace tocsinet;

namespace {

// The text must end in a newline: AnsweredHelpOrVersion prints the room folder's line straight
// after it.
constexpr const char kUsage[] =
    "usage: tocsinet-sysop [N | --list | --web [[ADDRESS:]PORT]]\n"
    "  (no argument)  the room: every door on line, live; arrows or a node's number and\n"
    "                 Enter attach to that node, Ctrl-] comes back to the table, Q quits\n"
    "  N              attach to node N at once\n"
    "  --list         print the room once for scripts: NODE CALLER LEVEL LOCATION STATE\n"
    "                 LEFT SINCE, separated by tabs\n"
    "  --web [[ADDRESS:]PORT]  the room as a web page (default 127.0.0.1:8437); its\n"
    "                 address with a secret token is printed on standard output\n"
    "  --help, --version\n"
    "settings:\n"
    "  TOCSINET_ROOM   the room folder (default: /run/tocsinet, else\n"
    "                  $XDG_RUNTIME_DIR/tocsinet, else /tmp/tocsinet-UID, the first there)\n"
    "  TOCSINET_SOUND  how the doors' alarms sound here: bell (the default: one BEL per\n"
    "                  alarm), auto, pcspkr[:PATH], alsa[:DEVICE], none, log:PATH\n"
    "  TOCSINET_WEB_TOKEN_FILE  --web: the token in this file (0600), not a new one\n"
    "  TOCSINET_WEB_CERT, TOCSINET_WEB_KEY  --web: TLS certificate and key (PEM), needed\n"
    "                  for an address that is not loopback\n";

// Taken when --web stands alone. kUsage spells out the same address, so change both together.
constexpr const char kDefaultWebAddress[] = "127.0.0.1:8437";

const RoomProgram kProgram = {"tocsinet-sysop", kUsage};

// Overloads the shared Fail with this program's name filled in; main's calls are told apart by
// their two arguments.
int Fail(const std::string& message, int status) { return ::Fail(kProgram, message, status); }

}  // namespace

// Answers 2 for a command line it cannot take and 1 when the folder, node, terminal or build does
// not allow what was asked; otherwise the status comes from the way of running that was chosen.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool list = false;
  std::string node;
  // Handled before the limit of one argument, since --web may have an address after it: "--web
  // 8080" is two words and passes, a third is refused.
  if (!args.empty() && args[0] == "--web") {
    if (args.size() > 2) return Fail(std::string("--web takes one address at most\n") + kUsage, 2);
#ifdef TOCSINET_WITH_WEB
    std::string folder, problem;
    RoomFolderInfo info;
    if (!FindRoomFolder(folder, info, problem)) return Fail(problem, 1);
    return RunWebRoom(WebSettingsFromEnvironment(args.size() == 2 ? args[1] : kDefaultWebAddress), folder);
#else
    return Fail("this tocsinet-sysop was built without --web (no libwebsockets)", 1);
#endif
  }
  if (args.size() > 1) return Fail(std::string("one argument at most\n") + kUsage, 2);
  if (!args.empty()) {
    const std::string& arg = args[0];
    // Answered before a folder is required, so --help works where no room folder is usable and
    // says why.
    if (AnsweredHelpOrVersion(kProgram, arg)) return 0;
    if (arg == "--list") {
      list = true;
    } else if (!arg.empty() && arg[0] != '-' && IsRoomNodeName(arg)) {
      // Only a word that passes IsRoomNodeName gets this far, and RoomSocketPath later builds a
      // path from it. An empty argument is refused below, not taken as a call for the table.
      node = arg;
    } else {
      return Fail("unknown argument: " + ShownWord(arg) + "\n" + kUsage, 2);
    }
  }

  std::string folder, problem;
  RoomFolderInfo info;
  // Unlike tocsinet-console, which waits on its screen for a folder to appear, this program ends
  // when there is none.
  if (!FindRoomFolder(folder, info, problem)) return Fail(problem, 1);
  // Returns before any terminal is asked for, so the list can go to a pipe or a file.
  if (list) return ListRoom(folder, stdout);
  // This tells only that the socket's file exists; whether a door answers on it is found out by
  // the connection below.
  if (!node.empty() && access(RoomSocketPath(folder, node).c_str(), F_OK) != 0) {
    return Fail("node " + node + " is not in the room (" + folder + ")", 1);
  }
  if (!node.empty()) {
    // A trial connection, dropped at the end of this block; RunSysopConsole is given just the
    // node's name. It lets a node that cannot be attached be reported as a plain line on standard
    // error, before the terminal is taken over.
    std::unique_ptr<RoomLink> link = ConnectToNode(folder, node);
    // Distrust is tested before gone, as in LookAtNode, so that the more telling reason is the one
    // given.
    if (!link->distrust.empty()) return Fail("node " + node + " (" + RoomSocketPath(folder, node) + "): " + link->distrust, 1);
    if (link->gone) return Fail("node " + node + " does not answer: its door has gone (" + folder + ")", 1);
  }

  return RunOnOwnTerminal(kProgram, "standard input and output are not a terminal; use --list to print the room",
                          [&](OwnTerminal& terminal, AlarmSound& alarm) {
                            // An empty node opens the table; a name attaches to that node at once.
                            // The captures by reference hold because RunOnOwnTerminal finishes the
                            // loop before it returns.
                            return RunSysopConsole(terminal, folder, node, alarm);
                          });
}
