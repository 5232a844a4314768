// On the real binary: every signal that would end the door gives both terminals back, the
// caller's line on standard input and output and the sysop's console, each a pseudo-terminal
// that starts cooked, as the modes (stty -a) were before the door started, the console off
// the alternate screen. A signal whose default is to end the process ends the session as
// SIGTERM does, through the door's exit, status 0, the log naming the signal; a fault still
// ends it as the fault says, after the terminals are back.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

struct SignalCase {
  const char* name;
  int number;  // 0: SIGRTMIN, -1: SIGRTMAX (not constants)
  bool fault;
  const char* logged;  // the end's reason in the log, for a signal the door ends on
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

const SignalCase kSignals[] = {
    {"SIGTERM", SIGTERM, false, "SIGTERM from the BBS"},
    {"SIGINT", SIGINT, false, "SIGINT"},
    {"SIGQUIT", SIGQUIT, false, "SIGQUIT"},
    {"SIGUSR1", SIGUSR1, false, "SIGUSR1"},
    {"SIGUSR2", SIGUSR2, false, "SIGUSR2"},
    {"SIGALRM", SIGALRM, false, "SIGALRM"},
    {"SIGXCPU", SIGXCPU, false, "SIGXCPU"},
    {"SIGVTALRM", SIGVTALRM, false, "SIGVTALRM"},
    {"SIGPROF", SIGPROF, false, "SIGPROF"},
    {"SIGIO", SIGIO, false, "SIGIO"},
    {"SIGPWR", SIGPWR, false, "SIGPWR"},
    {"SIGSTKFLT", SIGSTKFLT, false, "SIGSTKFLT"},
    {"SIGRTMIN", 0, false, "SIGRTMIN+0"},
    {"SIGRTMAX", -1, false, nullptr},
    {"SIGSEGV", SIGSEGV, true, nullptr},
    {"SIGABRT", SIGABRT, true, nullptr},
    {"SIGBUS", SIGBUS, true, nullptr},
    {"SIGFPE", SIGFPE, true, nullptr},
    {"SIGILL", SIGILL, true, nullptr},
    {"SIGTRAP", SIGTRAP, true, nullptr},
    {"SIGSYS", SIGSYS, true, nullptr},
};

std::string Modes(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "unreadable";
  std::string text = "iflag " + std::to_string(t.c_iflag) + " oflag " + std::to_string(t.c_oflag) + " cflag " +
                     std::to_string(t.c_cflag) + " lflag " + std::to_string(t.c_lflag) + " cc";
  for (cc_t c : t.c_cc) text += " " + std::to_string(c);
  return text;
}

bool Raw(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

class SignalRestoresTest : public FolderTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalRestoresTest, BothTerminalsComeBack) {
  const SignalCase& c = GetParam();
  const int number = c.number == 0 ? SIGRTMIN : c.number == -1 ? SIGRTMAX : c.number;
  // A fault's core file is of no use here.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  WriteFile("DOOR.SYS", DoorSysText());
  Pty line, console;
  ASSERT_TRUE(line.Open());
  ASSERT_TRUE(console.Open());
  const std::string lineBefore = Modes(line.slave), consoleBefore = Modes(console.slave);

  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_LOG=" + folder + "/door.log", "TOCSINET_ROOM=none",
                        // A sanitizer's own fault handlers would end the door before its own.
                        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                        "handle_sigtrap=0:detect_leaks=0"};
  launch.input = launch.output = line.slave;
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  TerminalScreen screen(25, 80, true);
  const int caller = door.Watch(line.master);
  door.Watch(console.master, &screen);
  // The configuration question waits at the console: both terminals are the door's now.
  ASSERT_TRUE(door.PumpUntil([&] { return door.Received(caller).find("--> ") != std::string::npos; }, 30))
      << door.Received(caller);
  door.PumpUntil([] { return false; }, 0.2);
  ASSERT_TRUE(Raw(line.slave) && Raw(console.slave)) << "the door did not take its terminals";
  ASSERT_TRUE(screen.AltScreen());

  ASSERT_EQ(kill(door.Pid(), number), 0);
  ASSERT_TRUE(door.WaitForEnd(20)) << "still running after " << c.name;
  door.Pump(50);
  EXPECT_EQ(Modes(line.slave), lineBefore) << "the caller's line";
  EXPECT_EQ(Modes(console.slave), consoleBefore) << "the console";
  EXPECT_FALSE(screen.AltScreen()) << "the console stayed on the alternate screen";
  if (c.fault) {
    EXPECT_TRUE(WIFSIGNALED(door.Status()) && WTERMSIG(door.Status()) == number) << door.Status();
  } else {
    EXPECT_TRUE(door.ExitedCleanly()) << door.Status();
    const std::string log = ReadFile("door.log");
    const std::string reason =
        c.logged != nullptr ? c.logged : "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN);
    EXPECT_NE(log.find("end: " + reason + ","), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalRestoresTest, ::testing::ValuesIn(kSignals), CaseName);

// A signal the BBS started the door with ignored stays ignored (a standard one and a real-time
// one), except SIGTERM, SIGHUP and SIGWINCH, which are the door's whatever they were:
// SIGTERM after them is the end.
TEST_F(FolderTest, ASignalStartedIgnoredStaysIgnored) {
  WriteFile("DOOR.SYS", DoorSysText());
  Pty line, console;
  ASSERT_TRUE(line.Open());
  ASSERT_TRUE(console.Open());
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_LOG=" + folder + "/door.log", "TOCSINET_ROOM=none"};
  launch.input = launch.output = line.slave;
  const int ignoredOnes[] = {SIGUSR1, SIGRTMIN + 1};
  const int startedIgnored[] = {SIGUSR1, SIGRTMIN + 1, SIGTERM};
  struct sigaction ignore {}, saved[3];
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sigaction(startedIgnored[i], &ignore, &saved[i]), 0);
  ProgramRun door;
  const bool started = door.Start(launch);
  for (int i = 0; i < 3; ++i) sigaction(startedIgnored[i], &saved[i], nullptr);
  ASSERT_TRUE(started);
  TerminalScreen screen(25, 80, true);
  const int caller = door.Watch(line.master);
  door.Watch(console.master, &screen);
  ASSERT_TRUE(door.PumpUntil([&] { return door.Received(caller).find("--> ") != std::string::npos; }, 30))
      << door.Received(caller);

  for (int number : ignoredOnes) ASSERT_EQ(kill(door.Pid(), number), 0);
  // A key typed after them is answered only once the door has taken what came before it.
  ASSERT_EQ(write(console.master, "7", 1), 1);
  auto shown = [&screen] {
    std::string text;
    for (const std::string& row : screen.Rows()) text += row + "\n";
    return text;
  };
  EXPECT_TRUE(door.PumpUntil([&] { return shown().find("--> 7") != std::string::npos; }, 30)) << shown();
  EXPECT_FALSE(door.Ended());

  ASSERT_EQ(kill(door.Pid(), SIGTERM), 0);
  ASSERT_TRUE(door.WaitForEnd(20));
  EXPECT_TRUE(door.ExitedCleanly()) << door.Status();
  const std::string log = ReadFile("door.log");
  EXPECT_NE(log.find("end: SIGTERM from the BBS,"), std::string::npos) << log;
}

}  // namespace
