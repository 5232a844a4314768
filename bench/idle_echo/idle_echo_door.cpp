// Owns: a door on the host machine that does nothing but wait for the caller's keys, for
// the idle-and-echo benchmark: a remote session on TOCSINET_LINE (stdio by default) that
// reads lines for ever, or sits in the sysop's chat with the caller; with "room", in the
// sysop's room too (TOCSINET_ROOM), as a door that names its caller is.
// Does not own: the measuring (idle_echo.py drives it on a pseudo-terminal, room_watch.py
// watches it from the room).
//
// Usage: idle_echo_door [line|chat] [room]
#include <cstdint>
#include <cstring>
#include <string>

#include "doorkit/chat/chat.h"
#include "doorkit/input/line_input.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "platform/host/host_machine.h"

using namespace tocsinet;

int main(int argc, char** argv) {
  const bool chat = argc > 1 && std::strcmp(argv[1], "chat") == 0;
  // Out of the room unless asked: the idle figures are of the key wait alone.
  const bool room = argc > 2 && std::strcmp(argv[2], "room") == 0;
  static HostMachine host("");
  InstallMachine(&host);
  host.BeginSession(false, -1);

  KitMessages messages;
  KitSettings settings{};
  FillProgramKitMessages(messages);
  FillProgramKitSettings(settings);
  messages[30] = "Bench Caller";
  messages[31] = "Benchville";
  messages[32] = "38400 Baud";
  messages[33] = "1";
  messages[34] = "1";
  messages[35] = "999";
  int16_t commMode = 0;
  int16_t irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
  if (room) TheMachine().DescribeSession({messages[30], "10", messages[31]});

  // The chat ends only on the sysop's ESC; with no console the benchmark ends it by signal.
  if (chat) SysopChat();
  for (;;) {
    std::string line;
    int16_t length = 70;
    ReadLine("> ", line, 15, 1, length);
  }
}
