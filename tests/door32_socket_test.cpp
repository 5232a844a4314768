// The real tocsinet binary started with a DOOR32.SYS that names the caller's socket, as a
// Linux BBS hands a telnet caller to a door: the door talks to the caller on that socket,
// and ends with status 0 when the caller hangs up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

class Door32SocketTest : public ::testing::Test {
 protected:
  Door32SocketTest() {
    char pattern[] = "/tmp/tocsinet-door32-XXXXXX";
    char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
  }
  ~Door32SocketTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Starts the door on a DOOR32.SYS naming the door's end of a socket pair; answers what
  // the caller's end received before `until` appeared (or the door stopped sending), and
  // the door's exit status once the caller has hung up.
  void RunWithLine(const char* lineSetting, const std::string& until, std::string& received,
                   std::optional<int>& status) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);  // the caller's end stays with the test
    std::ofstream(folder + "/DOOR32.SYS", std::ios::binary)
        << "2\r\n" << pair[1] << "\r\n38400\r\nTest BBS\r\n1\r\nJOHN DOE\r\nJohnny\r\n10\r\n60\r\n1\r\n1\r\n";
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("TOCSINET_CONSOLE", "none", 1);
      setenv("TOCSINET_SOUND", "none", 1);
      if (lineSetting != nullptr) {
        setenv("TOCSINET_LINE", lineSetting, 1);
      } else {
        unsetenv("TOCSINET_LINE");
      }
      execl(TOCSINET_BINARY_DIR "/alert/tocsinet", "tocsinet", "DOOR32.SYS", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pair[1]);
    pollfd fd{pair[0], POLLIN, 0};
    // Generous bounds, so that a door that never answers fails the test instead of hanging it.
    while (received.find(until) == std::string::npos && poll(&fd, 1, 10000) > 0) {
      char buffer[4096];
      ssize_t got = read(pair[0], buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    close(pair[0]);  // the caller hangs up
    for (int i = 0; i < 200; ++i) {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        if (WIFEXITED(raw)) status = WEXITSTATUS(raw);
        return;
      }
      usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  std::string folder;
};

}  // namespace

TEST_F(Door32SocketTest, TheCallerIsOnTheSocketTheDropFileNames) {
  std::string received;
  std::optional<int> status;
  RunWithLine("socket", "Tocsinet Version", received, status);
  EXPECT_NE(received.find("Tocsinet Version"), std::string::npos) << received;
  EXPECT_EQ(status, 0);
}

// With no line setting at all, a connected socket named by the drop file is the line.
TEST_F(Door32SocketTest, TheSocketIsTheLineWithoutAnySetting) {
  std::string received;
  std::optional<int> status;
  RunWithLine(nullptr, "Tocsinet Version", received, status);
  EXPECT_NE(received.find("Tocsinet Version"), std::string::npos) << received;
  EXPECT_EQ(status, 0);
}
