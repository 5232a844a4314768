// tocsinet-console [NODE]: this terminal as node NODE's console, the local screen and
// keyboard of each door that runs on that node, seen and typed at through the room.
//
// Owns: the command line, the folder's choice, and the program's start and end (its own
// terminal's modes put back however a door ends: no door ever drives this terminal).
// Does not own: the loop (node_console.h), the folder's rules (room/room_folder.h) or the
// sound (alarm_sound.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/host_own_terminal.h"
#include "room/room_folder.h"
#include "sysop/alarm_sound.h"
#include "sysop/attach_view.h"
#include "sysop/node_console.h"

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

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "tocsinet-console: %s\n", message.c_str());
  return status;
}

// A word of the command line as it may be shown: no control byte of it reaches the terminal.
std::string Shown(const std::string& word) {
  std::string shown = word;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 1) return Fail(std::string("one argument at most\n") + kUsage, 2);
  std::string node;
  if (!args.empty()) {
    const std::string& arg = args[0];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::string folder, problem;
      RoomFolderInfo info;
      bool usable = FindRoomFolder(folder, info, problem);
      std::printf("the room folder here: %s\n", usable ? folder.c_str() : ("none usable: " + problem).c_str());
      return 0;
    }
    if (arg == "--version") {
      std::puts("tocsinet-console 1.10");
      return 0;
    }
    if (arg.empty() || arg[0] == '-' || !IsRoomNodeName(arg)) {
      return Fail("unknown argument '" + Shown(arg) + "'\n" + kUsage, 2);
    }
    node = arg;
  }

  // A folder that cannot be read yet is waited for on the console's screen, which says why:
  // the first door of the BBS's user may be the one that makes it.
  std::string folder, problem;
  RoomFolderInfo info;
  if (!FindRoomFolder(folder, info, problem)) folder.clear();

  std::string sound;
  static OwnTerminal terminal;
  if (!OpenOwnTerminal(terminal, sound)) return Fail("standard input and output are not a terminal", 1);
  int status = 0;
  {
    AlarmSound alarm;
    alarm.Configure(sound, terminal.InputFd());
    status = RunNodeConsole(terminal, folder, problem, node, alarm);
  }
  terminal.Close();
  return status;
}
