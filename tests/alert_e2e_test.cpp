// The real binary as a BBS runs it: a drop file on the command line, the caller's line on
// a pseudo-terminal (standard input and output), the sysop's console on a second one, the
// tones in a sound log, RA naming a BBS folder. Each outcome of the alert run, and the
// configuration dialogue answered at the console while the caller's keys are ignored.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDoor = TOCSINET_BINARY_DIR "/alert/tocsinet";

std::string CrLf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string DoorSys() {
  std::vector<std::string> lines(36, "");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = "TEST CALLER";
  lines[14] = "100";
  lines[18] = "60";
  lines[19] = "GR";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ConfigurationFile(const std::string& noiseMaker) {
  return CrLf({"Tocsinet Version 1.10 Configuration File", "", noiseMaker, "", ";Leave First Line",
               ";Leave Blank Line", ";External Noise Maker. INTERNAL=Use Internal Noise Maker",
               ";Leave Blank Line"});
}

// Text as the caller's terminal shows it: without CSI sequences and form feeds.
std::string PlainText(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !((sent[i] >= 'A' && sent[i] <= 'Z') || (sent[i] >= 'a' && sent[i] <= 'z'))) ++i;
      continue;
    }
    if (sent[i] == '\x0C') continue;
    text += sent[i];
  }
  return text;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One pseudo-terminal: the master end the test holds, the slave's path, and a holder of
// the slave so the master never sees a hang-up before the door has opened it.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  bool Open() {
    char name[128];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, name, nullptr, &size) != 0) return false;
    path = name;
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  void Close() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
};

// What one run of the door showed and did.
struct DoorRun {
  std::string caller;          // every byte the caller's line received
  std::string callerText;      // the same as the terminal shows it
  std::vector<std::string> screenAtEnd;  // the console's rows just before the door ended
  std::vector<std::pair<int, int>> tones;
  std::string sysopLog;        // the door's standard error
  bool exited = false;
  int status = -1;
  double seconds = 0;          // from the start to the end
  double afterProcessing = 0;  // from the caller's "Processing, Please Wait..." to the end
};

// Something the test does when the caller has seen a text: type at the console or on the
// caller's side, or check that the door is still running.
struct Step {
  std::string whenCallerSaw;
  double afterSeconds = 0;
  std::string consoleKeys;
  std::string callerKeys;
  bool expectRunning = false;
};

class AlertEndToEndTest : public ::testing::Test {
 protected:
  AlertEndToEndTest() {
    char pattern[] = "/tmp/tocsinet-e2e-XXXXXX";
    char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
    std::filesystem::create_directories(folder + "/bbs");
    Write("DOOR.SYS", DoorSys());
    Write("bbs/DORINFO1.DEF", CrLf({"MY BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", " 0", "john",
                                    "smith", "Springfield", "1", "100", "60"}));
    Write("TOCSINET.CFG", ConfigurationFile("INTERNAL"));
  }
  ~AlertEndToEndTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder + "/" + name); }
  void Remove(const std::string& name) { std::filesystem::remove(folder + "/" + name); }

  DoorRun RunDoor(const std::vector<Step>& steps = {}, const std::string& consoleSetting = "",
                  const std::string& interpreter = "/bin/sh");

  std::string folder;
};

const std::string kBullet = "\xFE ";
const std::string kProcessing = kBullet + "Processing, Please Wait...\r\n\r\n";
const std::string kCallerLines =
    "Name Of User On-Line.......: JOHN SMITH\r\n"
    "User's Security Level......: 100\r\n"
    "User's Location............: Springfield\r\n"
    "\r\n";
const std::string kAlerting = kBullet + "Alerting The Sysop Of Your Presence...\r\n";
const std::string kReturning = kBullet + "Returning To The BBS.. Please Wait!\r\n";
const std::string kWarning = "** Blacklisted User On-Line! **\r\n\r\nName: JOHN SMITH\r\n\r\n";

DoorRun AlertEndToEndTest::RunDoor(const std::vector<Step>& steps, const std::string& consoleSetting,
                                   const std::string& interpreter) {
  DoorRun run;
  Pty line, console;
  if (!line.Open() || !console.Open()) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  std::string soundLog = folder + "/sound.log";
  std::filesystem::remove(soundLog);
  std::string errLog = folder + "/stderr.log";

  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TOCSINET_", 0) == 0 || entry.rfind("RA=", 0) == 0 || entry.rfind("COMSPEC=", 0) == 0) continue;
    settings.push_back(entry);
  }
  settings.push_back("TOCSINET_LINE=stdio");
  settings.push_back("TOCSINET_CONSOLE=" + (consoleSetting.empty() ? console.path : consoleSetting));
  settings.push_back("TOCSINET_SOUND=log:" + soundLog);
  settings.push_back("RA=" + folder + "/bbs");
  settings.push_back("COMSPEC=" + interpreter);
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);

  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(line.slave, 0);
    dup2(line.slave, 1);
    int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    char arg0[] = "tocsinet";
    char arg1[] = "DOOR.SYS";
    char* argv[] = {arg0, arg1, nullptr};
    execve(kDoor.c_str(), argv, envp.data());
    _exit(127);
  }
  close(line.slave);
  line.slave = -1;

  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
      std::string row;
      for (int c = 0; c < 80; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        if (cell.chars[0] == 0) row += ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(row, cell.chars[i]);
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    return rows;
  };

  std::size_t next = 0;
  double stepSeenAt = -1;  // when the caller saw the next step's text
  double processingAt = -1;
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (seconds() < 60) {
    pollfd fds[2] = {{line.master, POLLIN, 0}, {console.master, POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[4096];
    ssize_t got;
    while ((got = read(line.master, buffer, sizeof buffer)) > 0) run.caller.append(buffer, static_cast<std::size_t>(got));
    while ((got = read(console.master, buffer, sizeof buffer)) > 0) {
      vterm_input_write(vt, buffer, static_cast<std::size_t>(got));
    }
    if (processingAt < 0 && PlainText(run.caller).find(kProcessing) != std::string::npos) {
      processingAt = seconds();
    }
    if (next < steps.size()) {
      const Step& step = steps[next];
      if (stepSeenAt < 0 && PlainText(run.caller).find(step.whenCallerSaw) != std::string::npos) {
        stepSeenAt = seconds();
      }
      if (stepSeenAt >= 0 && seconds() - stepSeenAt >= step.afterSeconds) {
        if (step.expectRunning) {
          EXPECT_EQ(waitpid(pid, &run.status, WNOHANG), 0) << "ended before: " << step.whenCallerSaw;
        }
        if (!step.callerKeys.empty()) {
          EXPECT_GT(write(line.master, step.callerKeys.data(), step.callerKeys.size()), 0);
        }
        if (!step.consoleKeys.empty()) {
          EXPECT_GT(write(console.master, step.consoleKeys.data(), step.consoleKeys.size()), 0);
        }
        ++next;
        stepSeenAt = -1;
      }
    }
    run.screenAtEnd = snapshot();
    if (waitpid(pid, &run.status, WNOHANG) == pid) {
      run.exited = true;
      break;
    }
  }
  run.seconds = seconds();
  run.afterProcessing = processingAt < 0 ? 0 : run.seconds - processingAt;
  if (!run.exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    ADD_FAILURE() << "the door did not end";
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(line.master, buffer, sizeof buffer)) > 0) run.caller.append(buffer, static_cast<std::size_t>(got));
  vterm_free(vt);
  line.Close();
  console.Close();
  run.callerText = PlainText(run.caller);
  std::ifstream tones(soundLog);
  int hertz = 0, ticks = 0;
  while (tones >> hertz >> ticks) run.tones.emplace_back(hertz, ticks);
  run.sysopLog = Read("stderr.log");
  if (run.exited) {
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
  }
  return run;
}

std::string AfterProcessing(const DoorRun& run) {
  std::size_t at = run.callerText.find(kProcessing);
  if (at == std::string::npos) return "(no processing line) " + run.callerText;
  return run.callerText.substr(at + kProcessing.size());
}

bool ScreenHas(const DoorRun& run, const std::string& row) {
  for (const std::string& r : run.screenAtEnd) {
    if (r == row) return true;
  }
  return false;
}

std::string ScreenText(const DoorRun& run) {
  std::string text;
  for (const std::string& r : run.screenAtEnd) text += r + "\n";
  return text;
}

bool BlacklistTonesAtEnd(const DoorRun& run) {
  if (run.tones.size() < 45) return false;
  for (std::size_t i = 0; i < 45; ++i) {
    int expected = i % 3 == 0 ? 220 : i % 3 == 1 ? 260 : 300;
    if (run.tones[run.tones.size() - 45 + i] != std::make_pair(expected, 1)) return false;
  }
  return true;
}

TEST_F(AlertEndToEndTest, NotAlertedAndNotBlacklisted) {
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kReturning);
  EXPECT_TRUE(run.tones.empty());
  EXPECT_GE(run.afterProcessing, 1.8);
  // The console showed the same lines, and the banner its labels.
  EXPECT_TRUE(ScreenHas(run, "■ Tocsinet Version 1.10")) << ScreenText(run);
  EXPECT_TRUE(ScreenHas(run, "■ Returning To The BBS.. Please Wait!")) << ScreenText(run);
  ASSERT_GE(run.screenAtEnd[23].size(), 79u) << ScreenText(run);
  EXPECT_EQ(run.screenAtEnd[23].substr(65, 7), " (ANSI)") << ScreenText(run);
  EXPECT_EQ(run.screenAtEnd[23].substr(73, 6), " (DOS)") << ScreenText(run);
}

TEST_F(AlertEndToEndTest, NotAlertedAndBlacklistWithoutMatchEndsAtOnce) {
  Write("ALERT.LST", "mary jones\r\n");
  Write("LAMER.LST", "john smith \r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "");
  EXPECT_TRUE(run.tones.empty());
  EXPECT_LT(run.afterProcessing, 1.0);
}

TEST_F(AlertEndToEndTest, NotAlertedButBlacklisted) {
  Write("ALERT.LST", "");
  Write("LAMER.LST", "JOHN SMITH\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kAlerting + kWarning + kReturning);
  EXPECT_EQ(run.tones.size(), 45u);
  EXPECT_TRUE(BlacklistTonesAtEnd(run));
  EXPECT_FALSE(Exists("ALERT.LST"));  // the empty list was deleted
  EXPECT_TRUE(ScreenHas(run, "** Blacklisted User On-Line! **")) << ScreenText(run);
}

TEST_F(AlertEndToEndTest, PageOffPausesTenSecondsUnlessTheSysopPressesAKey) {
  Write("ALERT.LST", "all\r\n");
  Write("bbs/PAGESTAT.RA", "2\r\n");
  Write("LAMER.LST", "john smith\r\n");
  // Still waiting three seconds on; then a key at the console ends the pause. A key from
  // the caller does not.
  DoorRun run = RunDoor({{kAlerting + "\r\n", 1.0, "", "x", false},
                         {kAlerting + "\r\n", 3.0, "q", "", true}});
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n");
  EXPECT_TRUE(run.tones.empty());
  EXPECT_LT(run.afterProcessing, 9.0);
  EXPECT_TRUE(ScreenHas(run, "Name Of User On-Line.......: JOHN SMITH")) << ScreenText(run);
}

TEST_F(AlertEndToEndTest, ExternalNoiseMakerRunsThroughTheInterpreter) {
  Write("ALERT.LST", "\"john smith\"\r\n");
  Write("LAMER.LST", "john smith\r\n");
  // The child's output goes to the console's terminal, never to the caller.
  Write("TOCSINET.CFG", ConfigurationFile("echo ran > noise.txt; echo NOISE-MAKER-OUTPUT"));
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "");
  EXPECT_EQ(run.caller.find("NOISE-MAKER-OUTPUT"), std::string::npos);
  EXPECT_EQ(Read("noise.txt"), "ran\n");
  EXPECT_TRUE(run.tones.empty());
}

// The caller's details reach a notifying noise maker through its environment.
TEST_F(AlertEndToEndTest, TheNoiseMakerSeesTheCallerInItsEnvironment) {
  Write("ALERT.LST", "all\r\n");
  Write("TOCSINET.CFG", ConfigurationFile(
      "echo \"$TOCSINET_CALLER_NAME|$TOCSINET_CALLER_LOCATION|$TOCSINET_CALLER_LEVEL\" > caller.txt"));
  DoorRun run = RunDoor();
  EXPECT_EQ(Read("caller.txt"), "JOHN SMITH|Springfield|100\n");
}

TEST_F(AlertEndToEndTest, NoiseMakerWithoutAnInterpreterEndsWithAMessage) {
  Write("ALERT.LST", "all\r\n");
  Write("TOCSINET.CFG", ConfigurationFile("echo ran > noise.txt"));
  DoorRun run = RunDoor({}, "", folder + "/no-such-shell");
  EXPECT_EQ(AfterProcessing(run), "Cannot Start The Command Interpreter For: echo\r\n");
  EXPECT_FALSE(Exists("noise.txt"));
  EXPECT_GE(run.afterProcessing, 1.8);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenNoBlacklist) {
  Write("ALERT.LST", "mary jones, john smith\r\n");
  Write("bbs/PAGESTAT.RA", "1 \r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n" + kReturning);
  EXPECT_EQ(run.tones.size(), 30u);
  for (auto [hertz, ticks] : run.tones) {
    EXPECT_GE(hertz, 200);
    EXPECT_LE(hertz, 399);
    EXPECT_EQ(ticks, 1);
  }
  EXPECT_GE(run.afterProcessing, 1.8 + 1.5);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenBlacklistWithoutMatch) {
  Write("ALERT.LST", "ALL");
  Write("LAMER.LST", "mary jones\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n");
  EXPECT_EQ(run.tones.size(), 30u);
}

TEST_F(AlertEndToEndTest, InternalNoiseThenBlacklisted) {
  Write("ALERT.LST", "john smith");
  Write("LAMER.LST", "all\r\n");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), kCallerLines + kAlerting + "\r\n\r\n" + kWarning + kReturning);
  EXPECT_EQ(run.tones.size(), 75u);
  EXPECT_TRUE(BlacklistTonesAtEnd(run));
  for (std::size_t i = 0; i < 30 && i < run.tones.size(); ++i) {
    EXPECT_GE(run.tones[i].first, 200);
    EXPECT_LE(run.tones[i].first, 399);
  }
}

TEST_F(AlertEndToEndTest, MissingDorinfo) {
  Remove("bbs/DORINFO1.DEF");
  DoorRun run = RunDoor();
  EXPECT_EQ(AfterProcessing(run), "DORINFO1.DEF Not Found! Check Configuration!\r\n");
  EXPECT_GE(run.afterProcessing, 1.8);
}

TEST_F(AlertEndToEndTest, ConfigurationAnsweredAtTheConsoleOnly) {
  Remove("TOCSINET.CFG");
  DoorRun run = RunDoor({{"--> ", 0.3, "", "rm -rf /\r", false},
                         {"--> ", 0.8, "c:\\noise\\beep.exe\r", "", true}});
  EXPECT_EQ(Read("TOCSINET.CFG"), ConfigurationFile("c:\\noise\\beep.exe"));
  std::string after = AfterProcessing(run);
  EXPECT_EQ(after.find("Tocsinet Version 1.10 Configuration Program\r\n\r\n"
                       "Path And Filename To Your Noise Maker (ENTER=Internal):\r\n--> "),
            0u) << after;
  EXPECT_NE(after.find("c:\\noise\\beep.exe\r\n\r\nSaving Configuration File...\r\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("rm -rf"), std::string::npos);
}

TEST_F(AlertEndToEndTest, ConfigurationRefusedWithoutAConsole) {
  Remove("TOCSINET.CFG");
  DoorRun run = RunDoor({{"Configuration Program", 0.2, "", "beep\r", false}}, "none");
  EXPECT_FALSE(Exists("TOCSINET.CFG"));
  EXPECT_NE(run.callerText.find("Tocsinet Must Be Configured At The Local Console!\r\n"), std::string::npos)
      << run.callerText;
  EXPECT_GE(run.afterProcessing, 1.8);
}

}  // namespace
