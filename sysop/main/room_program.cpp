// Owns: what the room's two programs share around their loops.
#include "sysop/main/room_program.h"

#include <cstdio>

#include "room/room_folder.h"
#include "sysop/attach_view.h"

using namespace tocsinet;

std::string ShownWord(const std::string& word) {
  std::string shown = word;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return shown;
}

int Fail(const RoomProgram& program, const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s\n", program.name, message.c_str());
  return status;
}

bool AnsweredHelpOrVersion(const RoomProgram& program, const std::string& arg) {
  if (arg == "--help" || arg == "-h") {
    std::fputs(program.usage, stdout);
    std::string folder, problem;
    RoomFolderInfo info;
    bool usable = FindRoomFolder(folder, info, problem);
    std::printf("the room folder here: %s\n", usable ? folder.c_str() : ("none usable: " + problem).c_str());
    return true;
  }
  if (arg == "--version") {
    std::printf("%s 1.10\n", program.name);
    return true;
  }
  return false;
}

int RunOnOwnTerminal(const RoomProgram& program, const std::string& notATerminal,
                     const std::function<int(OwnTerminal&, AlarmSound&)>& loop) {
  // The program has its own settings: the terminal it runs on is always the one drawn on,
  // and the doors' sound setting is read here for the tones they send.
  std::string sound;
  static OwnTerminal terminal;
  if (!OpenOwnTerminal(terminal, sound)) return Fail(program, notATerminal, 1);
  int status = 0;
  {
    AlarmSound alarm;
    alarm.Configure(sound, terminal.InputFd());
    status = loop(terminal, alarm);
  }
  terminal.Close();
  return status;
}
