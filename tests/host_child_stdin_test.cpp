// A child program on the sysop's console gets the terminal the way a program expects it:
// its reads wait for the sysop's keys instead of failing at once, while the door's own
// descriptor of the console stays non-blocking for the door's key polling afterwards.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/host_child.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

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

class ChildStdinTest : public FolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal.Open());
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("TOCSINET_CONSOLE", terminal.path.c_str(), 1);
    console.Open(false, -1, -1);
    ASSERT_TRUE(console.Present());
  }
  void TearDown() override { console.Close(); }

  Pty terminal;  // the sysop's console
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
    long flags = OpenFlags(ReadFile("fd" + std::to_string(fd)));
    ASSERT_GE(flags, 0) << fd;
    EXPECT_EQ(flags & O_NONBLOCK, 0) << "the child's descriptor " << fd << " does not wait";
  }
  long ours = OpenFlags(ReadWholeFile("/proc/self/fdinfo/" + std::to_string(console.InputFd())));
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
    ssize_t ignored = write(terminal.master, "hello\r", 6);
    (void)ignored;
    _exit(0);
  }
  ASSERT_GT(typist, 0);
  int status = RunHostCommand("touch " + ready + "; head -n 1 > " + typed, console, line);
  waitpid(typist, nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(typed), "hello\n");
}

}  // namespace
