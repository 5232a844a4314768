// Owns: the sysop's programs on a terminal of their own, for the tests.
#include "tests/support/program_on_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

// Builds the launch of the sysop's program and drives a program through a pseudo-terminal. Start
// opens the terminal, runs the program on its slave side and has the run feed what the master
// receives into screen, so ShowsNow and Shows look at the drawn rows while Bells counts in the raw
// stream. The other methods need a Start that succeeded.
ProgramLaunch SysopLaunch(const std::string& folder, const std::string& room, const std::vector<std::string>& args,
                          const std::vector<std::string>& settings) {
  ProgramLaunch launch;
  launch.program = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
  launch.args = args;
  launch.folder = folder;
  launch.environment = {"TOCSINET_ROOM=" + room};
  for (const std::string& setting : settings) launch.environment.push_back(setting);
  return launch;
}

bool ProgramOnTerminal::Start(ProgramLaunch launch) {
  if (!terminal.Open()) return false;
  launch.input = launch.output = terminal.slave;
  launch.controllingTerminal = true;
  if (!run.Start(launch)) return false;
  out = run.Watch(terminal.master, &screen);
  return true;
}

bool ProgramOnTerminal::ShowsNow(const std::string& text) const {
  std::vector<std::string> rows = screen.Rows();
  // The text must lie within one row; a text that wraps onto the next row is not found.
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

bool ProgramOnTerminal::Shows(const std::string& text, double seconds) {
  return run.PumpUntil([&] { return ShowsNow(text); }, seconds);
}

void ProgramOnTerminal::Type(const std::string& keys) {
  ASSERT_EQ(write(terminal.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

long ProgramOnTerminal::Bells() const {
  const std::string& drawn = run.Received(out);
  return std::count(drawn.begin(), drawn.end(), '\a');
}

bool ProgramOnTerminal::Cooked() const {
  termios modes{};
  // Asks the slave, which Start leaves open. Both flags must be set, so turning off echo alone
  // already gives false.
  return tcgetattr(terminal.slave, &modes) == 0 && (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}
