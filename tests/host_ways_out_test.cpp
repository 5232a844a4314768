// The real binary ended every way a BBS ends a door, with the caller's line a cooked
// pseudo-terminal (as many BBSes give a door) and the sysop's console a pseudo-terminal of
// its own: after each end both terminals have their own modes back, the console has left
// the door's screen, and the door ended promptly with status 0. Covered here: the BBS's
// SIGTERM while the door waits, while the caller's line takes no more bytes, and while a
// child program that ignores the BBS's signals has the console; a local session's own
// terminal hanging up, or the BBS ending it during the sysop's shell; and a fatal signal
// the door does not handle.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kDoor = TOCSINET_BINARY_DIR "/alert/tocsinet";
const std::string kPrompt = "--> ";
const std::string kLeaveScreen = "\x1b[?1049l";

double SecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A caller on COM1 (or the sysop on COM0) with ANSI graphics, so the door's exit sends the
// caller a colour reset.
std::string DoorSys(const std::string& port = "COM1:") {
  std::vector<std::string> lines(36, "");
  lines[0] = port;
  lines[1] = "38400";
  lines[9] = "TEST CALLER";
  lines[14] = "100";
  lines[18] = "60";
  lines[19] = "GR";
  return CrLf(lines);
}

struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string path;
  termios before{};
  bool Open() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    path = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &size);
    return tcgetattr(slave, &before) == 0;
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // The terminal's modes as they were before the door ran.
  bool ModesAsBefore() const {
    termios now{};
    if (tcgetattr(slave, &now) != 0) return false;
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_lflag == before.c_lflag &&
           now.c_cflag == before.c_cflag;
  }
};

class WaysOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tocsinet-waysout-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    Write("DOOR.SYS", DoorSys());
    std::filesystem::create_directory(folder + "/bbs");
    Write("bbs/DORINFO1.DEF", CrLf({"MY BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", " 0", "john", "smith",
                                    "Springfield", "1", "100", "60"}));
    ASSERT_TRUE(line.Open());
    ASSERT_TRUE(console.Open());
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << text;
  }

  // Starts the door in a session of its own, the line's terminal as its standard input and
  // output, and its standard error in a file. A local session (the drop file's port 0) runs
  // on the console's terminal instead, as the door's controlling terminal, the way a sysop
  // starts it from a shell.
  void Start(const std::vector<std::string>& extraEnvironment = {}, bool local = false) {
    // The extra settings first: the first of two same names is the one that counts.
    std::vector<std::string> environment = extraEnvironment;
    std::vector<std::string> standard = {"PATH=/usr/bin:/bin", "TERM=xterm", "TOCSINET_LINE=stdio",
                                            "TOCSINET_CONSOLE=" + (local ? "auto" : console.path),
                                            "TOCSINET_SOUND=none",
                                            "RA=" + folder + "/bbs", "COMSPEC=/bin/sh"};
    environment.insert(environment.end(), standard.begin(), standard.end());
    std::vector<char*> envp;
    for (std::string& v : environment) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string errorFile = folder + "/stderr.log";
    pid = fork();
    if (pid == 0) {
      setsid();
      if (chdir(folder.c_str()) != 0) _exit(126);
      int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int terminal = local ? console.slave : line.slave;
      if (local) ioctl(terminal, TIOCSCTTY, 0);
      dup2(terminal, 0);
      dup2(terminal, 1);
      dup2(error, 2);
      closefrom(3);
      char* argv[] = {const_cast<char*>(kDoor.c_str()), const_cast<char*>("DOOR.SYS"), nullptr};
      execve(kDoor.c_str(), argv, envp.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    clock_gettime(CLOCK_MONOTONIC, &started);
  }

  // Reads what the door has sent on both terminals for up to ms milliseconds; the caller's
  // side only while readCaller is set (a caller who reads nothing stalls the line).
  void Pump(int ms, bool readCaller = true) {
    pollfd fds[2] = {{console.master, POLLIN, 0}, {line.master, POLLIN, 0}};
    if (poll(fds, readCaller ? 2 : 1, ms) <= 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(console.master, buffer, sizeof buffer)) > 0) consoleBytes.append(buffer, static_cast<size_t>(n));
    while (readCaller && (n = read(line.master, buffer, sizeof buffer)) > 0) {
      callerBytes.append(buffer, static_cast<size_t>(n));
    }
  }

  // Runs until the door waits at the console for the sysop's answer (its prompt reached the
  // caller, or in a local session the console).
  bool WaitForPrompt() {
    while (SecondsSince(started) < 20) {
      Pump(20);
      if (callerBytes.find(kPrompt) != std::string::npos) return true;
      if (consoleBytes.find("-->") != std::string::npos) return true;
    }
    return false;
  }

  // Waits up to seconds for the door to end, reading the console (and the caller unless the
  // line is meant to stay stalled); answers the wait status, or -1.
  int WaitForEnd(double seconds, bool readCaller = true) {
    timespec from{};
    clock_gettime(CLOCK_MONOTONIC, &from);
    while (SecondsSince(from) < seconds) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        Pump(0, readCaller);
        return status;
      }
      Pump(20, readCaller);
    }
    return -1;
  }

  // Fills what the line's terminal holds for the caller, so the door's next send waits.
  void StallTheLine() {
    int flags = fcntl(line.slave, F_GETFL);
    fcntl(line.slave, F_SETFL, flags | O_NONBLOCK);
    // The kernel moves what was written on towards the reader a little later, making room
    // again: the line is full when a pause makes no more room.
    std::string filler(4096, 'x');
    for (bool wrote = true; wrote;) {
      wrote = false;
      for (size_t size = filler.size(); size > 0; size /= 2) {
        while (write(line.slave, filler.data(), size) > 0) wrote = true;
      }
      usleep(50000);
    }
    fcntl(line.slave, F_SETFL, flags);
  }

  void ExpectTerminalsBack() {
    EXPECT_TRUE(line.ModesAsBefore()) << "the caller's line keeps raw mode";
    EXPECT_TRUE(console.ModesAsBefore()) << "the console keeps the door's modes";
    size_t leave = consoleBytes.rfind(kLeaveScreen);
    EXPECT_NE(leave, std::string::npos) << "the console never left the door's screen";
  }

  std::string folder;
  PtyPair line, console;
  pid_t pid = -1;
  timespec started{};
  std::string consoleBytes, callerBytes;
};

TEST_F(WaysOutTest, TerminationWhileWaiting) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  kill(pid, SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

// The BBS stops reading the door's output once its caller is gone, and then ends the door:
// the door's last sends must not hold the end up until the BBS runs out of patience.
TEST_F(WaysOutTest, TerminationWhileTheLineTakesNothing) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  StallTheLine();
  kill(pid, SIGTERM);
  int status = WaitForEnd(10, false);
  ASSERT_NE(status, -1) << "the door did not end while its line was full";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

// The sysop's shell (Alt-J) is a program that ignores the BBS's hang-up and termination
// signals; the door still ends soon, and takes the program with it.
TEST_F(WaysOutTest, TerminationWhileAChildIgnoresIt) {
  Write("stubborn.sh", "trap '' HUP TERM\necho started > \"" + folder + "/started\"\nsleep 30\n");
  std::string shell = folder + "/stubborn-shell";
  Write("stubborn-shell", "#!/bin/sh\nexec /bin/sh \"" + folder + "/stubborn.sh\"\n");
  chmod(shell.c_str(), 0755);
  Start({"SHELL=" + shell, "COMSPEC=" + shell});
  ASSERT_TRUE(WaitForPrompt());
  ASSERT_EQ(write(console.master, "\x1bj", 2), 2);  // Alt-J
  while (SecondsSince(started) < 20 && !std::filesystem::exists(folder + "/started")) Pump(20);
  ASSERT_TRUE(std::filesystem::exists(folder + "/started")) << "the shell did not start";
  kill(pid, SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door waited for a child that ignores the BBS";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

// A local session on the sysop's own terminal: the terminal going away (SIGHUP) ends the
// door, and while the sysop's shell has the terminal the BBS's SIGTERM ends both.
TEST_F(WaysOutTest, LocalSessionHangUp) {
  Write("DOOR.SYS", DoorSys("COM0:"));
  Start({}, true);
  ASSERT_TRUE(WaitForPrompt());
  kill(pid, SIGHUP);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

TEST_F(WaysOutTest, LocalSessionTerminationDuringTheShell) {
  Write("DOOR.SYS", DoorSys("COM0:"));
  Start({"PS1=SHELL-READY> "}, true);
  ASSERT_TRUE(WaitForPrompt());
  ASSERT_EQ(write(console.master, "\x1bj", 2), 2);  // Alt-J
  while (SecondsSince(started) < 20 && consoleBytes.find("SHELL-READY> ") == std::string::npos) Pump(20);
  ASSERT_NE(consoleBytes.find("SHELL-READY> "), std::string::npos) << "the shell did not start";
  kill(pid, SIGTERM);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectTerminalsBack();
}

// A fault the door does not handle (a failed check ends it with SIGABRT) still gives the
// sysop a usable console and the BBS its line as it was.
TEST_F(WaysOutTest, FatalSignalStillRestoresTheTerminals) {
  Start();
  ASSERT_TRUE(WaitForPrompt());
  kill(pid, SIGABRT);
  int status = WaitForEnd(10);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "the fault is still the door's end: " << status;
  ExpectTerminalsBack();
}

}  // namespace
