// How a call ends on the real binary, on each kind of caller's line a BBS hands a door:
// standard input and output on a pseudo-terminal, an inherited socket, an inherited socket
// speaking telnet, and a serial device (a pseudo-terminal standing in for it). The sysop's
// console is a second pseudo-terminal read through a terminal emulator.
//
// Three ends, each over every kind of line:
// - the caller has no time left: the door ends inside its start-up, tells the caller why,
//   marks the status line, hangs up and hands back to the BBS;
// - the sysop's Alt-H while the door waits in its configuration dialogue: the door hangs up
//   and hands back;
// - the sysop's Alt-X there: the door hands back with the caller still on line.
// A hang-up shows on the caller's side the way its kind of line does it: standard output
// closed at once, a socket shut down (seen even though this test still holds a copy of the
// door's end), DTR dropped and raised again on a serial line (which a pseudo-terminal does
// not carry, so there the door is found asleep while DTR is held low for its time). The line
// goes before the door's exit, so the colour reset the exit sends never reaches a hung-up
// caller; after Alt-X it does. Where there is no modem the door ends at once after the
// hang-up: it is never found asleep from the hang-up's notice on.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kPrompt = "--> ";
const std::string kTimeLimit = "\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
const std::string kExceeded = "Exceeded  ";
const std::string kHangingUp = " Hanging Up...";
const std::string kReturning = "  Returning to BBS...";
const std::string kColourReset = "\x1b[0m";
const std::string kAltH = "\x1bh";
const std::string kAltX = "\x1bx";

enum class LineKind { Stdio, Socket, Telnet, Tty };

struct LineCase {
  const char* name;
  LineKind kind;
};

const LineCase kLines[] = {
    {"standard input and output on a terminal", LineKind::Stdio},
    {"inherited socket", LineKind::Socket},
    {"inherited telnet socket", LineKind::Telnet},
    {"serial device", LineKind::Tty},
};

// A failing case names its line in words.
void PrintTo(const LineCase& line, std::ostream* out) { *out << line.name; }

// The row of 80 cells a status notice leaves: blanks, the text from column (80 - its
// length) div 2 (counted from 1).
std::string Centred(const std::string& text) {
  std::string row((80 - text.size()) / 2 - 1, ' ');
  row += text;
  row.resize(80, ' ');
  return row;
}

// The caller's end of one kind of line, and how the door is given the other end.
class CallerLine {
 public:
  ~CallerLine() {
    if (caller_ >= 0) close(caller_);
    if (doorEnd_ >= 0) close(doorEnd_);
  }

  bool Open(LineKind kind) {
    kind_ = kind;
    switch (kind) {
      case LineKind::Stdio:
        // Cooked, as many BBSes leave it: the door makes it raw for the session.
        if (!pty_.Open()) return false;
        setting_ = "stdio";
        return true;
      case LineKind::Tty:
        if (!pty_.Open(true)) return false;
        setting_ = "tty:" + pty_.path;
        return true;
      case LineKind::Socket:
      case LineKind::Telnet: {
        int fds[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
        caller_ = fds[0];
        doorEnd_ = fds[1];
        setting_ = (kind == LineKind::Socket ? "socket:" : "telnet:") + std::to_string(kDoorFd);
        return true;
      }
    }
    return false;
  }

  const std::string& Setting() const { return setting_; }

  void AddTo(ProgramLaunch& launch) const {
    if (kind_ == LineKind::Stdio) {
      launch.input = pty_.slave;
      launch.output = pty_.slave;
    } else if (IsSocket()) {
      launch.descriptors = {{doorEnd_, kDoorFd}};
    }
  }

  // Once the door holds its end: standard input and output are the door's alone, so their
  // closing reaches the caller. The test keeps its copy of a socket's door end open, so
  // only a shutdown ends that connection; and it keeps the serial device's holder, as a
  // modem stays there whatever the door does.
  void DoorStarted() {
    if (kind_ == LineKind::Stdio) pty_.CloseSlave();
  }

  int CallerFd() const { return IsSocket() ? caller_ : pty_.master; }
  bool IsSocket() const { return kind_ == LineKind::Socket || kind_ == LineKind::Telnet; }

  // Whether the caller's side sees the line's end: a socket's end of file once everything
  // sent has been read, a terminal's hang-up once no one holds its other end. Reads nothing.
  bool CallerSeesTheEnd() const {
    if (IsSocket()) {
      char byte = 0;
      return recv(caller_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    pollfd p{pty_.master, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
  }

  // Whether a socket still carries bytes to the caller: what the BBS, holding the door's end
  // after the door has gone, sends arrives.
  bool SocketStillCarries() const {
    const std::string text = "back at the BBS";
    if (send(doorEnd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return false;
    std::string got;
    for (int waited = 0; waited < 5000 && got.find(text) == std::string::npos; waited += 20) {
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[256];
      ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got.find(text) != std::string::npos;
  }

 private:
  static constexpr int kDoorFd = 5;
  LineKind kind_ = LineKind::Stdio;
  std::string setting_;
  Pty pty_;  // a terminal line's
  int caller_ = -1, doorEnd_ = -1;  // a socket line's
};

struct Outcome {
  std::string caller;  // every byte the caller received
  // The console's bottom row showed the hang-up notice, and row 24 from column 70 what it
  // held at that moment.
  bool sawHangingUp = false;
  std::string exceededWhenHangingUp;
  std::vector<std::string> lastRows;  // the console's rows 24 and 25 at the end
  bool exited = false;
  int status = -1;
  // The caller's side saw the line end while the door was still running (the hang-up), or
  // once it had gone.
  bool endWhileRunning = false;
  bool endAfterExit = false;
  bool socketStillCarries = false;
  std::string sysopLog;
  // The door was found asleep while the console showed the hang-up notice: a serial line's
  // DTR held low for the modem; on a line without a modem, a wait for nobody.
  bool sleptWhileHangingUp = false;
  std::string lastLogLine;
};

class SessionEndTest : public FolderTest, public ::testing::WithParamInterface<LineCase> {
 protected:
  // Runs the door with the drop file given; consoleKeys (when given) are typed at the console
  // once the configuration dialogue's prompt has reached the caller.
  Outcome Run(const std::string& doorSys, const std::string& consoleKeys);
};

Outcome SessionEndTest::Run(const std::string& doorSys, const std::string& consoleKeys) {
  Outcome outcome;
  WriteFile("DOOR.SYS", doorSys);
  // No configuration file: the door asks the sysop for one and waits at the console.
  Pty console;
  CallerLine line;
  if (!console.Open(false, kSysopWindowRows) || !line.Open(GetParam().kind)) {
    ADD_FAILURE() << "no pseudo-terminal or socket pair";
    return outcome;
  }
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=" + line.Setting(), "TOCSINET_CONSOLE=" + console.path,
                        "TOCSINET_SOUND=none", "COMSPEC=/bin/sh", "TOCSINET_LOG=" + folder + "/door.log",
                        "TOCSINET_ROOM=none"};
  launch.errorFile = folder + "/stderr.log";
  line.AddTo(launch);
  ProgramRun door;
  if (!door.Start(launch)) {
    ADD_FAILURE() << "the door did not start";
    return outcome;
  }
  line.DoorStarted();
  TerminalScreen screen(kSysopWindowRows, 80, true);
  const int caller = door.Watch(line.CallerFd());
  const int consoleStream = door.Watch(console.master, &screen);

  bool typed = consoleKeys.empty();
  while (door.Seconds() < 120) {
    door.Pump(20);
    // Asleep first, then not exiting: an exit that begins in between is not taken for a wait.
    if (screen.Row(24) == Centred(kHangingUp) && door.Asleep() && !door.Exiting()) outcome.sleptWhileHangingUp = true;
    if (!typed) {
      // Typed once the dialogue waits for its key (the door asleep after the prompt).
      if (door.Received(caller).find(kPrompt) != std::string::npos && door.Asleep()) {
        EXPECT_EQ(write(console.master, consoleKeys.data(), consoleKeys.size()),
                  static_cast<ssize_t>(consoleKeys.size()));
        typed = true;
      }
    }
    // Looked at before asking whether the door has ended, so an end seen here was seen while
    // it still ran.
    bool lineEnded = line.CallerSeesTheEnd();
    // A process's descriptors close a moment before it can be reaped, however long that
    // moment is under load: a line that ends with the process is told from a hang-up by the
    // door's exit not having begun yet when the end was seen.
    if (lineEnded && !door.Exiting()) outcome.endWhileRunning = true;
    if (door.Ended()) {
      outcome.exited = true;
      break;
    }
  }
  if (!outcome.exited) {
    door.Kill();
    ADD_FAILURE() << "the door did not end; the caller saw:\n" << door.Received(caller);
  }
  // Whatever the door sent before it went is waiting to be read now.
  for (int i = 0; i < 5; ++i) door.Pump(20);
  outcome.caller = door.Received(caller);
  outcome.lastRows = {screen.Row(23), screen.Row(24)};
  // Where the line has no modem to wait for, the exit's notice replaces the hang-up's at
  // once: the frames are replayed to find it.
  outcome.sawHangingUp = EverShown(door.Received(consoleStream), kSysopWindowRows, 80, true,
                                   [&outcome](const TerminalScreen& shown) {
                                     if (shown.Row(24) != Centred(kHangingUp)) return false;
                                     outcome.exceededWhenHangingUp = shown.Row(23, 69, 10);
                                     return true;
                                   });
  outcome.status = door.Status();
  outcome.endAfterExit = line.CallerSeesTheEnd();
  if (line.IsSocket() && !outcome.endAfterExit) outcome.socketStillCarries = line.SocketStillCarries();
  outcome.sysopLog = ReadFile("stderr.log");
  const std::string log = ReadFile("door.log");
  std::size_t lastLine = log.rfind('\n', log.empty() ? 0 : log.size() - 2);
  outcome.lastLogLine = log.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
  return outcome;
}

// What the caller received after the last time text came.
std::string After(const std::string& received, const std::string& text) {
  std::size_t at = received.rfind(text);
  return at == std::string::npos ? std::string() : received.substr(at + text.size());
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

void ExpectCleanExit(const Outcome& outcome) {
  ASSERT_TRUE(outcome.exited);
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_EQ(outcome.lastRows[1], Centred(kReturning)) << "the notice that stays when the BBS takes over";
  EXPECT_EQ(outcome.sysopLog, "");
}

// The line was hung up before the door's exit, the way its kind of line does it.
void ExpectHungUp(LineKind kind, const Outcome& outcome, const std::string& lastText) {
  EXPECT_TRUE(outcome.sawHangingUp) << "bottom row at the end: " << outcome.lastRows[1];
  if (kind == LineKind::Tty) {
    // A modem needs DTR low for the time the door gives it, caller or no caller.
    EXPECT_TRUE(outcome.sleptWhileHangingUp) << "DTR was not held low for its time";
    return;
  }
  EXPECT_FALSE(outcome.sleptWhileHangingUp) << "the door waited with nobody on the line";
  // The door ends at once after a hang-up on a line without a modem, too soon for a look
  // while it runs: the order shows in what the line carried instead. The exit's colour
  // reset, which the exit sends to a caller still on line, never came ...
  EXPECT_EQ(After(outcome.caller, lastText).find(kColourReset), std::string::npos)
      << "the exit's colour reset went out on a line already hung up";
  // ... and a socket whose other copy the BBS still holds ended: only a shutdown does that.
  if (kind == LineKind::Socket || kind == LineKind::Telnet) {
    EXPECT_TRUE(outcome.endAfterExit) << "not shut down";
  }
}

TEST_P(SessionEndTest, NoTimeLeftEndsInsideStartUp) {
  Outcome outcome = Run(DoorSysWithMinutesLeft("0"), "");
  ExpectCleanExit(outcome);
  std::size_t message = outcome.caller.find(kTimeLimit);
  ASSERT_NE(message, std::string::npos) << outcome.caller;
  EXPECT_NE(outcome.caller.rfind('\a', message), std::string::npos) << "the caller is beeped first";
  EXPECT_EQ(outcome.caller.find(kPrompt), std::string::npos) << "the program itself never ran";
  EXPECT_EQ(outcome.exceededWhenHangingUp, kExceeded) << "marked before the hang-up";
  EXPECT_EQ(outcome.lastRows[0].substr(69, 10), kExceeded) << outcome.lastRows[0];
  ExpectHungUp(GetParam().kind, outcome, kTimeLimit);
  EXPECT_NE(outcome.lastLogLine.find("end: time limit"), std::string::npos) << outcome.lastLogLine;
}

TEST_P(SessionEndTest, SysopHangsUpFromTheDialogue) {
  Outcome outcome = Run(DoorSysText(), kAltH);
  ExpectCleanExit(outcome);
  ASSERT_NE(outcome.caller.find(kPrompt), std::string::npos) << outcome.caller;
  ExpectHungUp(GetParam().kind, outcome, kPrompt);
  EXPECT_NE(outcome.lastLogLine.find("end: Alt-H, the sysop hung up, 0 minutes used"), std::string::npos)
      << outcome.lastLogLine;
}

TEST_P(SessionEndTest, SysopExitKeyLeavesTheCallerOnLine) {
  Outcome outcome = Run(DoorSysText(), kAltX);
  ExpectCleanExit(outcome);
  ASSERT_NE(outcome.caller.find(kPrompt), std::string::npos) << outcome.caller;
  EXPECT_FALSE(outcome.sawHangingUp);
  // An ANSI caller's colours are reset exactly once, by the exit.
  EXPECT_EQ(Count(After(outcome.caller, kPrompt), kColourReset), 1u) << After(outcome.caller, kPrompt);
  EXPECT_FALSE(outcome.endWhileRunning) << "the line went before the door's exit";
  if (GetParam().kind == LineKind::Socket || GetParam().kind == LineKind::Telnet) {
    // The door's own end closes at its exit; the BBS's copy keeps the connection.
    EXPECT_FALSE(outcome.endAfterExit) << "the socket was shut down";
    EXPECT_TRUE(outcome.socketStillCarries) << "the BBS can no longer reach the caller";
  }
}

INSTANTIATE_TEST_SUITE_P(EachLine, SessionEndTest, ::testing::ValuesIn(kLines), CaseName);

}  // namespace
