// The real binary on each kind of caller's line a BBS hands a door: an inherited socket,
// a telnet socket named by DOOR32.SYS, a serial device (a pseudo-terminal standing in for
// it), and standard input and output as a socket or a cooked pseudo-terminal. In every case
// the caller sees the door's text, and when the caller goes away while the door waits for
// the sysop to answer its configuration question, the door notices the lost carrier, says
// so on the sysop's console, hands back to the BBS and exits with status 0.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDoor = TOCSINET_BINARY_DIR "/alert/tocsinet";
const std::string kPrompt = "--> ";
const std::string kNoCarrier = "No Carrier, Communication Lost.";
const std::string kReturning = "Returning to BBS...";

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

// A telnet caller's DOOR32.SYS: comm type 2, the socket handle on line 2.
std::string Door32Sys(int handle) {
  return CrLf({"2", std::to_string(handle), "38400", "MY BBS", "1", "TEST CALLER", "TESTER", "100", "60",
               "1", "1"});
}

// How the door is connected to its caller for one run.
struct Connection {
  std::string lineSetting;                  // TOCSINET_LINE
  std::string dropFile = "DOOR.SYS";
  std::vector<std::pair<int, int>> childFds;  // descriptor here -> descriptor in the door
  int callerFd = -1;                        // where the test reads what the caller is sent
  std::function<void(pid_t)> dropCarrier;   // the caller goes away
};

struct Outcome {
  std::string caller;          // every byte the caller received before going away
  bool sawNoCarrier = false;   // the console's bottom row said so at some point
  std::string lastBottomRow;
  bool exited = false;
  int status = -1;
  std::string sysopLog;
};

class LineEndToEndTest : public ::testing::Test {
 protected:
  LineEndToEndTest() {
    char pattern[] = "/tmp/tocsinet-line-XXXXXX";
    char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
    std::filesystem::create_directories(folder + "/bbs");
    Write("DOOR.SYS", DoorSys());
    Write("bbs/DORINFO1.DEF", CrLf({"MY BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", " 0", "john",
                                    "smith", "Springfield", "1", "100", "60"}));
    // No configuration file: the door asks the sysop for one and waits at the console, with
    // the carrier watched.
  }
  ~LineEndToEndTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
  }

  Outcome Run(const Connection& connection);

  std::string folder;
};

std::string BottomRow(VTermScreen* screen) {
  std::string row;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{24, c}, &cell);
    row += cell.chars[0] > 0 && cell.chars[0] < 128 ? static_cast<char>(cell.chars[0]) : ' ';
  }
  return row;
}

Outcome LineEndToEndTest::Run(const Connection& connection) {
  Outcome outcome;
  int consoleMaster = -1, consoleSlave = -1;
  char consoleName[128];
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&consoleMaster, &consoleSlave, consoleName, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return outcome;
  }
  fcntl(consoleMaster, F_SETFL, fcntl(consoleMaster, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TOCSINET_", 0) == 0 || entry.rfind("RA=", 0) == 0 || entry.rfind("COMSPEC=", 0) == 0) continue;
    settings.push_back(entry);
  }
  settings.push_back("TOCSINET_LINE=" + connection.lineSetting);
  settings.push_back(std::string("TOCSINET_CONSOLE=") + consoleName);
  settings.push_back("TOCSINET_SOUND=none");
  settings.push_back("RA=" + folder + "/bbs");
  settings.push_back("COMSPEC=/bin/sh");
  std::vector<char*> envp;
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string errLog = folder + "/stderr.log";

  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // Move the caller's descriptors out of the way first, then onto their numbers.
    std::vector<int> moved;
    for (auto [from, to] : connection.childFds) moved.push_back(fcntl(from, F_DUPFD, 100));
    for (std::size_t i = 0; i < moved.size(); ++i) dup2(moved[i], connection.childFds[i].second);
    for (int fd = 3; fd < 256; ++fd) {
      bool keep = false;
      for (auto [from, to] : connection.childFds) keep = keep || fd == to;
      if (!keep) close(fd);
    }
    char arg0[] = "tocsinet";
    std::string dropFile = connection.dropFile;
    char* argv[] = {arg0, dropFile.data(), nullptr};
    execve(kDoor.c_str(), argv, envp.data());
    _exit(127);
  }
  close(consoleSlave);

  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);

  auto start = Clock::now();
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  bool dropped = false;
  while (since(start) < 40) {
    pollfd fds[2] = {{dropped ? -1 : connection.callerFd, POLLIN, 0}, {consoleMaster, POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[4096];
    ssize_t got;
    if (!dropped && (fds[0].revents & POLLIN) != 0 &&
        (got = read(connection.callerFd, buffer, sizeof buffer)) > 0) {
      outcome.caller.append(buffer, static_cast<std::size_t>(got));
    }
    while ((got = read(consoleMaster, buffer, sizeof buffer)) > 0) {
      vterm_input_write(vt, buffer, static_cast<std::size_t>(got));
    }
    std::string bottom = BottomRow(screen);
    if (bottom.find(kNoCarrier) != std::string::npos) outcome.sawNoCarrier = true;
    outcome.lastBottomRow = bottom;
    if (!dropped && outcome.caller.find(kPrompt) != std::string::npos) {
      // The door is waiting for the sysop now: the caller hangs up.
      connection.dropCarrier(pid);
      dropped = true;
    }
    if (waitpid(pid, &outcome.status, WNOHANG) == pid) {
      outcome.exited = true;
      break;
    }
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(consoleMaster, buffer, sizeof buffer)) > 0) vterm_input_write(vt, buffer, static_cast<std::size_t>(got));
  outcome.lastBottomRow = BottomRow(screen);
  if (!outcome.exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &outcome.status, 0);
  }
  vterm_free(vt);
  close(consoleMaster);
  std::ifstream log(errLog);
  outcome.sysopLog.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return outcome;
}

void ExpectCarrierLossEnd(const Outcome& outcome) {
  EXPECT_NE(outcome.caller.find(kPrompt), std::string::npos) << outcome.caller;
  ASSERT_TRUE(outcome.exited) << "the door did not end; console: " << outcome.lastBottomRow;
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_TRUE(outcome.sawNoCarrier) << "bottom row: " << outcome.lastBottomRow;
  EXPECT_NE(outcome.lastBottomRow.find(kReturning), std::string::npos) << outcome.lastBottomRow;
  EXPECT_EQ(outcome.sysopLog, "");
}

void SocketPair(int& caller, int& door) {
  int fds[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  caller = fds[0];
  door = fds[1];
}

TEST_F(LineEndToEndTest, InheritedSocket) {
  int caller = -1, door = -1;
  SocketPair(caller, door);
  Connection connection;
  connection.lineSetting = "socket:5";
  connection.childFds = {{door, 5}};
  connection.callerFd = caller;
  connection.dropCarrier = [&](pid_t) { close(caller); };
  Outcome outcome = Run(connection);
  close(door);
  ExpectCarrierLossEnd(outcome);
  EXPECT_EQ(outcome.caller.find('\xff'), std::string::npos) << "a plain socket carries no telnet";
}

TEST_F(LineEndToEndTest, TelnetSocketNamedByTheDropFile) {
  int caller = -1, door = -1;
  SocketPair(caller, door);
  Write("DOOR32.SYS", Door32Sys(4));
  Connection connection;
  connection.lineSetting = "telnet";
  connection.dropFile = "DOOR32.SYS";
  connection.childFds = {{door, 4}};
  connection.callerFd = caller;
  connection.dropCarrier = [&](pid_t) { close(caller); };
  Outcome outcome = Run(connection);
  close(door);
  ExpectCarrierLossEnd(outcome);
  EXPECT_EQ(outcome.caller.rfind("\xff\xfb\x01", 0), 0u) << "the door offers to echo first";
}

TEST_F(LineEndToEndTest, SerialDevice) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  Connection connection;
  connection.lineSetting = std::string("tty:") + name;
  connection.callerFd = master;
  connection.dropCarrier = [&](pid_t) {
    close(master);
    master = -1;
  };
  Outcome outcome = Run(connection);
  close(slave);
  ExpectCarrierLossEnd(outcome);
}

TEST_F(LineEndToEndTest, StandardInputAndOutputOnASocket) {
  int caller = -1, door = -1;
  SocketPair(caller, door);
  Connection connection;
  connection.lineSetting = "stdio";
  connection.childFds = {{door, 0}, {door, 1}};
  connection.callerFd = caller;
  connection.dropCarrier = [&](pid_t) { close(caller); };
  Outcome outcome = Run(connection);
  close(door);
  ExpectCarrierLossEnd(outcome);
}

// A cooked pseudo-terminal, as many BBSes give a door; the BBS signals the hang-up with
// SIGHUP. The terminal's modes are back as they were when the door has gone.
TEST_F(LineEndToEndTest, CookedTerminalAndHangupSignal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(master, &before), 0);
  Connection connection;
  connection.lineSetting = "stdio";
  connection.childFds = {{slave, 0}, {slave, 1}};
  connection.callerFd = master;
  connection.dropCarrier = [&](pid_t door) { kill(door, SIGHUP); };
  Outcome outcome = Run(connection);
  ExpectCarrierLossEnd(outcome);
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(outcome.caller.find("\r\r\n"), std::string::npos) << "no LF to CR LF on the raw line";
  close(master);
  close(slave);
}

// A setting that names no usable line tells the sysop why and ends as a lost carrier.
TEST_F(LineEndToEndTest, UnusableSettingEndsAsNoCarrier) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Connection connection;
  connection.lineSetting = "socket";  // DOOR.SYS names no socket
  connection.callerFd = fds[0];
  connection.dropCarrier = [](pid_t) {};
  Outcome outcome = Run(connection);
  close(fds[0]);
  close(fds[1]);
  ASSERT_TRUE(outcome.exited);
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
  EXPECT_TRUE(outcome.sawNoCarrier) << outcome.lastBottomRow;
  EXPECT_NE(outcome.sysopLog.find("TOCSINET_LINE=socket"), std::string::npos) << outcome.sysopLog;
}

}  // namespace
