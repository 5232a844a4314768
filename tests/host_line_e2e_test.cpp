// The real binary on each kind of caller's line a BBS hands a door: an inherited socket,
// a telnet socket named by DOOR32.SYS, a serial device (a pseudo-terminal standing in for
// it), and standard input and output as a socket or a cooked pseudo-terminal. In every case
// the caller sees the door's text, and when the caller goes away while the door waits for
// the sysop to answer its configuration question, the door notices the lost carrier, says
// so on the sysop's console, hands back to the BBS and exits with status 0, its log's last
// line saying why. A caller who has gone is waited for by nobody: from the notice on the
// door is never found asleep until it has ended.
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kPrompt = "--> ";
const std::string kNoCarrier = "No Carrier, Communication Lost.";
const std::string kReturning = "Returning to BBS...";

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
  // The door was found asleep while the console showed the notice: it waited for a caller
  // who had gone.
  bool sleptAfterNotice = false;
  std::string lastLogLine;
  bool exited = false;
  int status = -1;
  std::string sysopLog;
};

class LineEndToEndTest : public FolderTest {
 protected:
  LineEndToEndTest() {
    WriteFile("DOOR.SYS", DoorSysText());
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    // No configuration file: the door asks the sysop for one and waits at the console, with
    // the carrier watched.
  }

  Outcome Run(const Connection& connection);
};

Outcome LineEndToEndTest::Run(const Connection& connection) {
  Outcome outcome;
  Pty console;
  if (!console.Open(false, kSysopWindowRows)) {
    ADD_FAILURE() << "no pseudo-terminal";
    return outcome;
  }
  ProgramLaunch launch = DoorLaunch(folder, {connection.dropFile});
  launch.environment = {"TOCSINET_LINE=" + connection.lineSetting, "TOCSINET_CONSOLE=" + console.path,
                        "TOCSINET_SOUND=none", "RA=" + folder + "/bbs", "COMSPEC=/bin/sh",
                        "TOCSINET_LOG=" + folder + "/door.log", "TOCSINET_ROOM=none"};
  launch.errorFile = folder + "/stderr.log";
  launch.descriptors = connection.childFds;
  ProgramRun door;
  if (!door.Start(launch)) {
    ADD_FAILURE() << "the door did not start";
    return outcome;
  }
  TerminalScreen screen(kSysopWindowRows, 80, true);
  const int caller = door.Watch(connection.callerFd);
  const int consoleStream = door.Watch(console.master, &screen);

  bool dropped = false;
  while (door.Seconds() < 40) {
    door.Pump(20);
    outcome.lastBottomRow = screen.Row(24);
    // Asleep first, then not exiting: an exit that begins in between is not taken for a wait.
    if (outcome.lastBottomRow.find(kNoCarrier) != std::string::npos && door.Asleep() && !door.Exiting()) {
      outcome.sleptAfterNotice = true;
    }
    if (!dropped && door.Received(caller).find(kPrompt) != std::string::npos) {
      // The door is waiting for the sysop now: the caller hangs up.
      door.Unwatch(caller);
      connection.dropCarrier(door.Pid());
      dropped = true;
    }
    if (door.Ended()) {
      outcome.exited = true;
      break;
    }
  }
  door.Pump(0);
  outcome.lastBottomRow = screen.Row(24);
  // The notice is replaced by the exit's own as soon as the caller is gone.
  outcome.sawNoCarrier = EverShown(door.Received(consoleStream), kSysopWindowRows, 80, true,
                                   [](const TerminalScreen& shown) {
                                     return shown.Row(24).find(kNoCarrier) != std::string::npos;
                                   });
  outcome.caller = door.Received(caller);
  if (!outcome.exited) door.Kill();
  outcome.status = door.Status();
  outcome.sysopLog = ReadFile("stderr.log");
  const std::string log = ReadFile("door.log");
  std::size_t lastLine = log.rfind('\n', log.empty() ? 0 : log.size() - 2);
  outcome.lastLogLine = log.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  return outcome;
}

void ExpectCarrierLossEnd(const Outcome& outcome) {
  EXPECT_NE(outcome.caller.find(kPrompt), std::string::npos) << outcome.caller;
  ASSERT_TRUE(outcome.exited) << "the door did not end; console: " << outcome.lastBottomRow;
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_TRUE(outcome.sawNoCarrier) << "bottom row: " << outcome.lastBottomRow;
  EXPECT_NE(outcome.lastBottomRow.find(kReturning), std::string::npos) << outcome.lastBottomRow;
  EXPECT_FALSE(outcome.sleptAfterNotice) << "the door waited for a caller who had gone";
  EXPECT_NE(outcome.lastLogLine.find("end: carrier lost, 0 minutes used"), std::string::npos) << outcome.lastLogLine;
  EXPECT_EQ(outcome.sysopLog, "");
}

void SocketPair(int& caller, int& door) {
  int fds[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  caller = fds[0];
  door = fds[1];
}

// A caller on a socket pair: the door's end reaches the door as the given numbers, and the
// caller hangs up by closing theirs.
Connection OnSocket(int caller, int door, const std::string& lineSetting, const std::vector<int>& numbers) {
  Connection connection;
  connection.lineSetting = lineSetting;
  for (int number : numbers) connection.childFds.emplace_back(door, number);
  connection.callerFd = caller;
  connection.dropCarrier = [caller](pid_t) { close(caller); };
  return connection;
}

TEST_F(LineEndToEndTest, InheritedSocket) {
  int caller = -1, door = -1;
  SocketPair(caller, door);
  Connection connection = OnSocket(caller, door, "socket:5", {5});
  Outcome outcome = Run(connection);
  close(door);
  ExpectCarrierLossEnd(outcome);
  EXPECT_EQ(outcome.caller.find('\xff'), std::string::npos) << "a plain socket carries no telnet";
}

TEST_F(LineEndToEndTest, TelnetSocketNamedByTheDropFile) {
  int caller = -1, door = -1;
  SocketPair(caller, door);
  WriteFile("DOOR32.SYS", Door32SysText(4));
  Connection connection = OnSocket(caller, door, "telnet", {4});
  connection.dropFile = "DOOR32.SYS";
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
  Connection connection = OnSocket(caller, door, "stdio", {0, 1});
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

// A setting that names no usable line tells the sysop why, and the door uses standard input
// and output instead; here they are closed, so the caller is gone and the end is a lost
// carrier.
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
