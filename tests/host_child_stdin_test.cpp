// A child program on the sysop's console gets the terminal the way a program expects it:
// its reads wait for the sysop's keys instead of failing at once, while the door's own
// descriptor of the console stays non-blocking for the door's key polling afterwards.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host_child.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The open flags of a descriptor as /proc shows them ("flags:" in octal).
long OpenFlags(const std::string& fdinfo) {
  std::istringstream lines(fdinfo);
  std::string label;
  while (lines >> label) {
    if (label == "flags:") {
      std::string octal;
      lines >> octal;
      return std::strtol(octal.c_str(), nullptr, 8);
    }
  }
  return -1;
}

class ChildStdinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tocsinet-childin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &size);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("TOCSINET_CONSOLE", name, 1);
    console.Open(false, -1, -1);
    ASSERT_TRUE(console.Present());
  }
  void TearDown() override {
    console.Close();
    close(master);
    close(slave);
    std::filesystem::remove_all(folder);
  }

  std::string folder;
  int master = -1, slave = -1;
  HostConsole console;
  HostLine line;
};

TEST_F(ChildStdinTest, StandardStreamsBlockAndTheConsoleStillDoesNot) {
  std::string command;
  for (int fd = 0; fd <= 2; ++fd) {
    // Descriptor 3 is a copy of the one looked at, made before standard output is redirected.
    command += "cat /proc/self/fdinfo/3 3<&" + std::to_string(fd) + " > " + folder + "/fd" + std::to_string(fd) + "; ";
  }
  ASSERT_EQ(RunHostCommand(command, console, line), 0);
  for (int fd = 0; fd <= 2; ++fd) {
    long flags = OpenFlags(ReadText(folder + "/fd" + std::to_string(fd)));
    ASSERT_GE(flags, 0) << fd;
    EXPECT_EQ(flags & O_NONBLOCK, 0) << "the child's descriptor " << fd << " does not wait";
  }
  long ours = OpenFlags(ReadText("/proc/self/fdinfo/" + std::to_string(console.InputFd())));
  EXPECT_NE(ours & O_NONBLOCK, 0) << "the door's console descriptor now blocks";
}

// The sysop types a line only once the program is already waiting for it.
TEST_F(ChildStdinTest, AProgramWaitsForTheSysopsLine) {
  std::string ready = folder + "/ready";
  std::string typed = folder + "/typed";
  pid_t typist = fork();
  if (typist == 0) {
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) usleep(10000);
    usleep(200000);
    ssize_t ignored = write(master, "hello\r", 6);
    (void)ignored;
    _exit(0);
  }
  ASSERT_GT(typist, 0);
  int status = RunHostCommand("touch " + ready + "; head -n 1 > " + typed, console, line);
  waitpid(typist, nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadText(typed), "hello\n");
}

}  // namespace
