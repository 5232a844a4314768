// The real tocsinet binary started as a BBS starts it, with a drop file it cannot use: one
// error line on standard error, nothing to the caller on standard output, exit status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct RunResult {
  int status = -1;  // the exit status, or -1 when it did not exit normally
  std::string out, err;
};

// Runs the binary with the arguments, standard input on /dev/null, and standard output
// and error on two pipes read to their end.
RunResult RunTocsinet(const std::vector<std::string>& args, const std::string& workDir) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    setenv("TOCSINET_CONSOLE", "none", 1);
    setenv("TOCSINET_SOUND", "none", 1);
    unsetenv("TOCSINET_LINE");
    std::string binary = TOCSINET_BINARY_DIR "/alert/tocsinet";
    std::vector<char*> argv{binary.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  RunResult run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // A generous bound so that a hang fails the test instead of stalling the suite.
  for (int rounds = 0; open > 0 && rounds < 600; ++rounds) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

class BinaryErrorTest : public ::testing::Test {
 protected:
  BinaryErrorTest() {
    char pattern[] = "/tmp/tocsinet-binary-XXXXXX";
    char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
  }
  ~BinaryErrorTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string folder;
};

}  // namespace

TEST_F(BinaryErrorTest, AMissingDropFile) {
  RunResult run = RunTocsinet({"/no/such/DOOR.SYS"}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: /NO/SUCH/DOOR.SYS not found or BBS type not recognized\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(BinaryErrorTest, AnUnrecognisedDropFile) {
  std::string path = Write("user.txt", "JOHN DOE\r\n");
  RunResult run = RunTocsinet({path}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: " + Upper(path) + " not found or BBS type not recognized\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/TOCSINET.CFG"));  // nothing else was done
}

TEST_F(BinaryErrorTest, ADropFileTooShortForItsLayout) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "x\r\n";
  std::string path = Write("door.sys", lines);
  RunResult run = RunTocsinet({path}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: " + Upper(path) + " ends after line 20; DOOR.SYS needs 36 lines\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/TOCSINET.CFG"));
}

// The command tail is the arguments joined by blanks, upper-cased in the message.
TEST_F(BinaryErrorTest, ArgumentsAreJoinedIntoOnePath) {
  RunResult run = RunTocsinet({"c:\\bbs\\dorinfo1.def", "extra"}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: C:\\BBS\\DORINFO1.DEF EXTRA not found or BBS type not recognized\n");
}

// A BBS that hands the door one socket for standard input, output and error: the message
// for the sysop must not reach the caller, who is on that socket.
TEST_F(BinaryErrorTest, NothingReachesACallerWhoIsOnStandardError) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(pair[1], fd);
    setenv("TOCSINET_CONSOLE", "none", 1);
    unsetenv("TOCSINET_LINE");
    execl(TOCSINET_BINARY_DIR "/alert/tocsinet", "tocsinet", "/no/such/DOOR.SYS", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  std::string received;
  char buffer[512];
  pollfd fd{pair[0], POLLIN, 0};
  while (poll(&fd, 1, 10000) > 0) {
    ssize_t got = read(pair[0], buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(pair[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, "");
}
