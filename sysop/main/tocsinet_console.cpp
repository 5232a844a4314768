// tocsinet-console [NODE]: this terminal as node NODE's console, the local screen and
// keyboard of each door that runs on that node, seen and typed at through the room.
//
// Owns: the command line and the folder's choice. Does not own: the loop (node_console.h),
// the folder's rules (room/room_folder.h) or what both room programs share (room_program.h:
// --help, the sound, and the terminal's modes put back however a door ends: no door ever
// drives this terminal).
#include <cstdio>
#include <string>
#include <vector>

#include "room/room_folder.h"
#include "sysop/main/room_program.h"
#include "sysop/node_console.h"

using namespace tocsinet;

namespace {

constexpr const char kUsage[] =
    "usage: tocsinet-console [NODE]\n"
    "  NODE            the node whose doors this terminal shows, one after another; every\n"
    "                  key goes to the door on it, Ctrl-] ends the console\n"
    "  (no NODE)       the node of the first door found in the room, then that node only\n"
    "  --help, --version\n"
    "settings:\n"
    "  TOCSINET_ROOM   the room folder (default: /run/tocsinet, else\n"
    "                  $XDG_RUNTIME_DIR/tocsinet, else /tmp/tocsinet-UID, the first there)\n"
    "  TOCSINET_SOUND  how the door's alarm sounds here: bell (the default: one BEL per\n"
    "                  alarm), auto, pcspkr[:PATH], alsa[:DEVICE], none, log:PATH\n";

const RoomProgram kProgram = {"tocsinet-console", kUsage};

int Fail(const std::string& message, int status) { return ::Fail(kProgram, message, status); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 1) return Fail(std::string("one argument at most\n") + kUsage, 2);
  std::string node;
  if (!args.empty()) {
    const std::string& arg = args[0];
    if (AnsweredHelpOrVersion(kProgram, arg)) return 0;
    if (arg.empty() || arg[0] == '-' || !IsRoomNodeName(arg)) {
      return Fail("unknown argument '" + ShownWord(arg) + "'\n" + kUsage, 2);
    }
    node = arg;
  }

  // A folder that cannot be read yet is waited for on the console's screen, which says why:
  // the first door of the BBS's user may be the one that makes it.
  std::string folder, problem;
  RoomFolderInfo info;
  if (!FindRoomFolder(folder, info, problem)) folder.clear();

  return RunOnOwnTerminal(kProgram, "standard input and output are not a terminal",
                          [&](OwnTerminal& terminal, AlarmSound& alarm) {
                            return RunNodeConsole(terminal, folder, problem, node, alarm);
                          });
}
