// tocsinet-view FILE...: ANSI and AVATAR files drawn through the door kit's local screen
// emulator, exactly as the sysop's screen would show them.
//
// Owns: the program's flow: the command line, every file read before anything is drawn,
// then each file on a fresh screen, shown on the terminal until a key, or dumped as text.
// Does not own: the emulator, the terminal's screen, the dump layout.
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doorkit/state/kit_state.h"
#include "platform/host/host_own_terminal.h"
#include "platform/host/host_signals.h"
#include "viewer/screen_dump.h"
#include "viewer/screen_machine.h"
#include "viewer/view_file.h"
#include "viewer/view_options.h"

using namespace tocsinet;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "tocsinet-view: %s\n", message.c_str());
  return 2;
}

// Shows the screen the emulator drew until the sysop presses a key; false when the
// viewer is to end now (asked to by a signal, or its terminal has gone).
bool ShowUntilKey(Machine& machine, OwnTerminal& terminal) {
  std::memcpy(terminal.Memory(), machine.ScreenMemory(), kScreenBytes);
  terminal.SetCursor(gKit.emulator.cursorRow - 1, gKit.emulator.cursorColumn - 1);
  terminal.Flush(true);
  for (;;) {
    if (gTerminateSignal || gHangupSignal || terminal.InputFd() < 0) return false;
    pollfd fds[2] = {{terminal.InputFd(), POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    // A lone ESC is told from the start of a sequence by a short wait after it.
    poll(fds, SignalWakeFd() >= 0 ? 2 : 1, 100);
    DrainSignalWakeFd();
    if (gResizeSignal) {
      gResizeSignal = 0;
      terminal.Invalidate();
      terminal.Flush(true);
    }
    terminal.PollInput();
    uint16_t key = 0;
    if (terminal.TakeKey(key)) return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ViewOptions options;
  std::string error;
  if (!ParseViewOptions(args, options, error)) {
    std::fprintf(stderr, "tocsinet-view: %s\n%s", error.c_str(), kViewUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kViewUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("tocsinet-view " TOCSINET_VERSION "\n", stdout);
    return 0;
  }
  std::vector<std::string> contents;
  for (const std::string& path : options.files) {
    auto bytes = ReadViewFile(path, error);
    if (!bytes) return Fail(error);
    contents.push_back(PrepareViewBytes(*bytes, options));
  }

  // The emulator draws into a machine's screen memory, and that is all the machine is; the
  // terminal is the viewer's own.
  ScreenMachine machine;
  InstallMachine(&machine);
  OwnTerminal terminal;
  if (!options.dump && !terminal.Open()) {
    return Fail("no terminal to draw on (standard input and output are not a terminal; "
                "use --dump to print the screen)");
  }
  for (size_t i = 0; i < contents.size(); ++i) {
    DrawOnFreshScreen(contents[i], options);
    if (options.dump) {
      if (i > 0) std::fputs("\n", stdout);
      std::string dump = FormatScreenDump(machine.ScreenMemory(), gKit.emulator.cursorRow,
                                          gKit.emulator.cursorColumn);
      std::fwrite(dump.data(), 1, dump.size(), stdout);
    } else if (!ShowUntilKey(machine, terminal)) {
      break;
    }
  }
  terminal.Close();
  std::fflush(stdout);
  InstallMachine(nullptr);
  return 0;
}
