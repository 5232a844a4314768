// Child programs on the host: the interpreter chosen, the exit status, an interpreter that
// cannot start, and what the child gets as its descriptors and terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host_child.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"
#include "platform/host/line_setting.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

class ChildTest : public FolderTest {
 protected:
  void SetUp() override {
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("TOCSINET_CONSOLE", "none", 1);
    console.Open(false, -1, -1);
  }

  // The child's descriptors as `ls -l /proc/self/fd` shows them: number -> target.
  std::map<int, std::string> Descriptors(const std::string& listing) {
    std::map<int, std::string> fds;
    std::istringstream lines(listing);
    std::string text;
    while (std::getline(lines, text)) {
      size_t arrow = text.find(" -> ");
      if (arrow == std::string::npos) continue;
      size_t start = text.rfind(' ', arrow - 1);
      fds[std::stoi(text.substr(start + 1, arrow - start - 1))] = text.substr(arrow + 4);
    }
    return fds;
  }

  HostConsole console;
  HostLine line;
};

TEST_F(ChildTest, AnswersTheExitStatus) {
  EXPECT_EQ(RunHostCommand("exit 7", console, line), 7);
  EXPECT_EQ(RunHostCommand("true", console, line), 0);
  // A program the interpreter cannot find is the interpreter's affair: its own status.
  EXPECT_EQ(RunHostCommand("/no/such/program", console, line), 127);
  EXPECT_EQ(RunHostCommand("kill -TERM $$", console, line), 128 + 15);
  // The command line reaches the interpreter whole, as one argument after -c.
  EXPECT_EQ(RunHostCommand("echo \"a  b\" 'c' > " + folder + "/out", console, line), 0);
  EXPECT_EQ(ReadFile("out"), "a  b c\n");
}

// A door with children of its own keeps its own SIGCHLD disposition after the kit's child,
// whatever it was: a handler, SIG_IGN, or the default.
void DoorsOwnChildHandler(int) {}

TEST_F(ChildTest, LeavesTheDoorsOwnChildSignalAsItWas) {
  for (void (*disposition)(int) : {DoorsOwnChildHandler, SIG_IGN, SIG_DFL}) {
    struct sigaction own {};
    own.sa_handler = disposition;
    sigemptyset(&own.sa_mask);
    own.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGCHLD, &own, nullptr), 0);
    EXPECT_EQ(RunHostCommand("exit 3", console, line), 3);
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, disposition);
    EXPECT_EQ(after.sa_flags & SA_RESTART, SA_RESTART);
  }
  signal(SIGCHLD, SIG_DFL);
}

// The door holds its signals blocked for its loop and ignores SIGPIPE: a child gets neither,
// or a shell's own kill -TERM, ^C or broken pipe would do nothing.
TEST_F(ChildTest, GetsNoSignalBlockedOrIgnoredOfTheDoors) {
  InstallHostSignals();
  ASSERT_EQ(RunHostCommand("grep -E '^Sig(Blk|Ign):' /proc/self/status > " + folder + "/status", console, line), 0);
  std::istringstream status(ReadFile("status"));
  std::string name, mask;
  std::map<std::string, unsigned long long> masks;
  while (status >> name >> mask) masks[name] = std::stoull(mask, nullptr, 16);
  ASSERT_EQ(masks.size(), 2u) << ReadFile("status");
  EXPECT_EQ(masks["SigBlk:"], 0u);
  for (int number : {SIGPIPE, SIGXFSZ, SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EQ(masks["SigIgn:"] & (1ULL << (number - 1)), 0u) << number;
  }
  EXPECT_EQ(RunHostCommand("kill -USR1 $$", console, line), 128 + SIGUSR1);
}

TEST_F(ChildTest, InterpreterFromComspecThenShellThenBinSh) {
  setenv("COMSPEC", "/no/such", 1);
  EXPECT_EQ(RunHostCommand("exit 0", console, line), -1) << "an interpreter that cannot start";
  EXPECT_EQ(RunHostCommand("", console, line), -1);

  unsetenv("COMSPEC");
  setenv("SHELL", "/no/such/either", 1);
  EXPECT_EQ(RunHostCommand("exit 0", console, line), -1) << "SHELL when COMSPEC is unset";

  unsetenv("SHELL");
  EXPECT_EQ(RunHostCommand("exit 3", console, line), 3) << "/bin/sh in the end";

  setenv("COMSPEC", "sh", 1);  // a bare name is looked up on PATH
  EXPECT_EQ(RunHostCommand("exit 4", console, line), 4);
}

TEST_F(ChildTest, InheritsNoDescriptorOfTheLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Another descriptor the door holds without close-on-exec, as a BBS may pass them.
  int stray[2];
  ASSERT_EQ(pipe(stray), 0);
  setenv("TOCSINET_LINE", "socket", 1);
  line.Configure(ParseLineSetting("socket:" + std::to_string(pair[0])));
  int irq = 4;
  line.Open(1, irq, 0, 0);
  ASSERT_TRUE(line.Active());

  ASSERT_EQ(RunHostCommand("ls -l /proc/self/fd/ > " + folder + "/fds", console, line), 0);
  std::map<int, std::string> fds = Descriptors(ReadFile("fds"));
  EXPECT_EQ(fds[0], "/dev/null") << "no console: standard input is /dev/null";
  EXPECT_EQ(fds[2], "/dev/null");
  EXPECT_EQ(fds[1], folder + "/fds");
  for (const auto& [number, target] : fds) {
    EXPECT_LE(number, 3) << number << " -> " << target;
    EXPECT_EQ(target.find("socket:"), std::string::npos) << number << " -> " << target;
    EXPECT_EQ(target.find("pipe:"), std::string::npos) << number << " -> " << target;
  }

  // The child has no way to the caller through a controlling terminal either.
  EXPECT_NE(RunHostCommand("exec 3</dev/tty", console, line), 0);

  line.Close();
  close(pair[1]);
  close(stray[0]);
  close(stray[1]);
}

TEST_F(ChildTest, RunsOnTheConsolesTerminal) {
  Pty terminal;  // its slave writes the end marker below
  ASSERT_TRUE(terminal.Open());
  const std::string& slave = terminal.path;
  setenv("TOCSINET_CONSOLE", slave.c_str(), 1);
  setenv("TOCSINET_CONSOLE_TERM", "linux", 1);
  setenv("TERM", "callers-terminal", 1);
  HostConsole onPty;
  onPty.Open(false, -1, -1);
  ASSERT_TRUE(onPty.Present());

  std::string out = folder + "/tty";
  ASSERT_EQ(RunHostCommand("tty > " + out + "; echo \"$TERM\" >> " + out +
                               "; stty -a | grep -o -- ' icanon' >> " + out +
                               "; exec 3</dev/tty && echo controlling >> " + out,
                           onPty, line),
            0);
  EXPECT_EQ(ReadFile("tty"), slave + "\nlinux\n icanon\ncontrolling\n")
      << "the terminal in its own modes, as the child's controlling terminal, with its own type";

  // The console goes on after the child, repainted.
  EXPECT_TRUE(onPty.Present());
  onPty.Close();
  std::string drawn = ReadUntilMarker(terminal.master, terminal.slave);
  size_t paints = 0;
  for (size_t at = drawn.find("\x1b[2J"); at != std::string::npos; at = drawn.find("\x1b[2J", at + 1)) ++paints;
  EXPECT_GE(paints, 2u) << "a full paint before and after the child";
}

}  // namespace
