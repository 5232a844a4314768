// The sysop's hot keys on the real binary: a remote session whose caller is on one
// pseudo-terminal (standard input and output) and whose sysop types at a second one (the
// console), held in the configuration dialogue (no TOCSINET.CFG) while the keys act.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDoor = TOCSINET_BINARY_DIR "/alert/tocsinet";
const std::string kPrompt = "--> ";

// Something the test does once a text has been seen (on the caller's line, or on the
// console when whenConsoleSaw is given) and a pause has passed.
struct Step {
  std::string whenCallerSaw;
  std::string whenConsoleSaw;
  double afterSeconds = 0;
  std::string consoleKeys;
  std::string callerKeys;
  bool hangUp = false;  // the caller's side closes the line
};

struct DoorRun {
  std::string caller;   // every byte the caller received
  std::string console;  // every byte the console's terminal received
  std::size_t stepsDone = 0;
  bool exited = false;
  int status = -1;
};

class SysopKeysEndToEndTest : public ::testing::Test {
 protected:
  SysopKeysEndToEndTest() {
    char pattern[] = "/tmp/tocsinet-keys-XXXXXX";
    char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
    std::vector<std::string> lines(36, "");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[9] = "TEST CALLER";
    lines[14] = "100";
    lines[18] = "60";
    lines[19] = "GR";
    std::ofstream out(folder + "/DOOR.SYS", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }
  ~SysopKeysEndToEndTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  DoorRun RunDoor(const std::vector<Step>& steps);
  std::string folder;
};

DoorRun SysopKeysEndToEndTest::RunDoor(const std::vector<Step>& steps) {
  DoorRun run;
  int lineMaster = -1, lineSlave = -1, consoleMaster = -1, consoleSlave = -1;
  char consolePath[128];
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&lineMaster, &lineSlave, nullptr, nullptr, &size) != 0 ||
      openpty(&consoleMaster, &consoleSlave, consolePath, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  fcntl(lineMaster, F_SETFL, fcntl(lineMaster, F_GETFL) | O_NONBLOCK);
  fcntl(consoleMaster, F_SETFL, fcntl(consoleMaster, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TOCSINET_", 0) == 0 || entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("PS1=", 0) == 0) continue;
    settings.push_back(entry);
  }
  settings.push_back("TOCSINET_LINE=stdio");
  settings.push_back(std::string("TOCSINET_CONSOLE=") + consolePath);
  settings.push_back("TOCSINET_SOUND=none");
  settings.push_back("COMSPEC=/bin/sh");
  settings.push_back("PS1=SHELL-READY> ");
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(lineSlave, 0);
    dup2(lineSlave, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    char arg0[] = "tocsinet";
    char arg1[] = "DOOR.SYS";
    char* argv[] = {arg0, arg1, nullptr};
    execve(kDoor.c_str(), argv, envp.data());
    _exit(127);
  }
  close(lineSlave);

  const auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  double seenAt = -1;
  while (seconds() < 30) {
    pollfd fds[2] = {{lineMaster, POLLIN, 0}, {consoleMaster, POLLIN, 0}};
    poll(fds, lineMaster >= 0 ? 2 : 1, 20);
    char buffer[4096];
    ssize_t got;
    if (lineMaster >= 0) {
      while ((got = read(lineMaster, buffer, sizeof buffer)) > 0) run.caller.append(buffer, static_cast<std::size_t>(got));
    }
    while ((got = read(consoleMaster, buffer, sizeof buffer)) > 0) run.console.append(buffer, static_cast<std::size_t>(got));
    if (run.stepsDone < steps.size()) {
      const Step& step = steps[run.stepsDone];
      bool seen = step.whenConsoleSaw.empty() ? run.caller.find(step.whenCallerSaw) != std::string::npos
                                              : run.console.find(step.whenConsoleSaw) != std::string::npos;
      if (seenAt < 0 && seen) seenAt = seconds();
      if (seenAt >= 0 && seconds() - seenAt >= step.afterSeconds) {
        if (!step.consoleKeys.empty()) {
          EXPECT_GT(write(consoleMaster, step.consoleKeys.data(), step.consoleKeys.size()), 0);
        }
        if (!step.callerKeys.empty()) {
          EXPECT_GT(write(lineMaster, step.callerKeys.data(), step.callerKeys.size()), 0);
        }
        if (step.hangUp) {
          close(lineMaster);
          lineMaster = -1;
        }
        ++run.stepsDone;
        seenAt = -1;
      }
    }
    if (waitpid(pid, &run.status, WNOHANG) == pid) {
      run.exited = true;
      break;
    }
  }
  if (!run.exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    ADD_FAILURE() << "the door did not end; the caller saw:\n" << run.caller;
  }
  if (lineMaster >= 0) close(lineMaster);
  close(consoleMaster);
  close(consoleSlave);
  if (run.exited) {
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
  }
  return run;
}

bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

TEST_F(SysopKeysEndToEndTest, AltXEndsTheCallFromTheWait) {
  DoorRun run = RunDoor({{kPrompt, "", 0.3, "\x1Bx", "", false}});
  EXPECT_EQ(run.stepsDone, 1u);
  EXPECT_TRUE(run.exited);
}

TEST_F(SysopKeysEndToEndTest, ChatBothWaysThenBackToTheDialogue) {
  DoorRun run = RunDoor({
      {kPrompt, "", 0.3, "\x1B" "c", "", false},
      {"I'm the SysOp, I've come to have a chat...", "", 0.3, "", "hi sysop", false},
      {"hi sysop", "", 0.3, "hello", "", false},
      // An ESC from the caller does nothing: the chat still echoes what comes after it (the
      // dialogue would throw the caller's bytes away). The sysop's ESC ends the chat.
      {"hello", "", 0.3, "", "\x1B" "still here", false},
      {"still here", "", 0.3, "\x1B", "", false},
      {"Sysop Chat Mode Ended.", "", 0.3, "\x1Bx", "", false},
  });
  EXPECT_EQ(run.stepsDone, 6u);
  EXPECT_TRUE(InOrder(run.caller, {kPrompt, "Sysop Chat Mode Entered...", "hi sysop", "hello",
                                   "still here", "Sysop Chat Mode Ended."}))
      << run.caller;
  EXPECT_EQ(run.caller.find("ESC to End Chat Mode"), std::string::npos) << "for the sysop only";
}

TEST_F(SysopKeysEndToEndTest, AltJShellsOnTheConsoleAndComesBack) {
  DoorRun run = RunDoor({
      {kPrompt, "", 0.3, "\x1Bj", "", false},
      {"", "SHELL-READY> ", 0.2, "echo SHELL-$((6*7))\nexit\n", "", false},
      {"Thanks for Waiting!", "", 0.3, "\x1Bx", "", false},
  });
  EXPECT_EQ(run.stepsDone, 3u);
  EXPECT_TRUE(InOrder(run.caller, {"The Sysop has shelled to DOS...",
                                   "The Sysop has Returned from DOS, Thanks for Waiting!"}))
      << run.caller;
  EXPECT_NE(run.console.find("SHELL-42"), std::string::npos);
  EXPECT_EQ(run.caller.find("SHELL-42"), std::string::npos) << "the shell is the sysop's alone";
}

TEST_F(SysopKeysEndToEndTest, TheCallerHangingUpEndsTheCall) {
  DoorRun run = RunDoor({{kPrompt, "", 0.3, "", "", true}});
  EXPECT_EQ(run.stepsDone, 1u);
  EXPECT_TRUE(run.exited);
}

}  // namespace
