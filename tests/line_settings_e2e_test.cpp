// The real binary on the lines a sysop names outright: a DOOR32.SYS that says local with
// and without TOCSINET_LINE, the lines the door dials itself (a TCP port and a Unix socket
// the test listens on, one nobody listens on), a descriptor setting that names no socket the
// door was given, a caller whose terminal speaks UTF-8, and telnet subnegotiations the door
// never asked for. The sysop's console is a pseudo-terminal; the log is a file read back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

const std::string kPrompt = "--> ";
const std::string kChatStarted = "I'm the SysOp, I've come to have a chat...";

std::string Door32Text(const std::string& commType, const std::string& handle) {
  return CrLfLines({commType, handle, "38400", "MY BBS", "1", "TEST CALLER", "TESTER", "100", "60", "1", "1"});
}

// A TCP listener on a free loopback port.
int ListenOnLoopback(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

int ListenOnUnixPath(const std::string& path) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  return listener;
}

class LineSettingsEndToEndTest : public FolderTest {
 protected:
  LineSettingsEndToEndTest() {
    WriteFile("DOOR.SYS", DoorSysText());
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    EXPECT_TRUE(console.Open());
    // No configuration file: the door asks the sysop for one and waits at the console.
  }

  // The door with the given drop file and settings, its console on the test's terminal,
  // its log and standard error in files.
  bool Start(const std::string& dropFile, const std::vector<std::string>& settings) {
    ProgramLaunch launch = DoorLaunch(folder, {dropFile});
    launch.environment = {"TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none", "RA=" + folder + "/bbs",
                          "COMSPEC=/bin/sh", "TOCSINET_LOG=" + folder + "/run->log"};
    launch.environment.insert(launch.environment.end(), settings.begin(), settings.end());
    launch.errorFile = folder + "/stderr.log";
    launch.input = input;
    launch.output = output;
    launch.descriptors = descriptors;
    run = std::make_unique<ProgramRun>();
    screen = std::make_unique<TerminalScreen>();
    if (!run->Start(launch)) return false;
    sysop = run->Watch(console.master, screen.get());
    return true;
  }

  bool CallerSees(int stream, const std::string& text, double seconds = 30) {
    return run->PumpUntil([&] { return run->Received(stream).find(text) != std::string::npos; }, seconds);
  }

  // The caller hangs up (closing fd); the door ends with status 0.
  void HangUpAndExpectTheEnd(int stream, int fd) {
    run->Unwatch(stream);
    close(fd);
    ASSERT_TRUE(run->WaitForEnd(30)) << "the door did not end";
    EXPECT_TRUE(run->ExitedCleanly()) << run->Status();
  }

  // Every row of the sysop's screen, one line each.
  std::string ScreenText() const {
    std::string text;
    for (const std::string& row : screen->Rows()) text += row + "\n";
    return text;
  }

  std::string Log() const { return FileExists("run->log") ? ReadFile("run->log") : ""; }

  Pty console;
  std::unique_ptr<TerminalScreen> screen;
  std::unique_ptr<ProgramRun> run;
  int sysop = -1;
  int input = -1, output = -1;
  std::vector<std::pair<int, int>> descriptors;
};

// Synchronet writes comm type 0 and handle -1 for a door on standard I/O, newer ENiGMA½
// comm type 0: the caller is on standard input and output all the same, named by
// TOCSINET_LINE or not (the log says why). Only TOCSINET_LINE=local makes the session local:
// the caller's terminal is then sent nothing.
TEST_F(LineSettingsEndToEndTest, ADropFileThatSaysLocalIsACallerUnlessTheSysopAsks) {
  const struct {
    const char* handle;
    const char* setting;  // TOCSINET_LINE, or nullptr for none
    const char* logged;
  } cases[] = {
      {"-1", "stdio", "remote, line stdio (TOCSINET_LINE)"},
      {"0", "stdio", "remote, line stdio (TOCSINET_LINE)"},
      {"-1", nullptr, "remote, line stdio (the drop file says local, but a BBS gives a door the caller"},
      {"-1", "local", "local (TOCSINET_LINE=local; no caller's line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("handle ") + c.handle + ", TOCSINET_LINE=" + (c.setting ? c.setting : "(not set)"));
    Pty line;
    ASSERT_TRUE(line.Open());
    WriteFile("DOOR32.SYS", Door32Text("0", c.handle));
    RemoveFile("run->log");
    input = output = line.slave;
    std::vector<std::string> settings;
    if (c.setting) settings.push_back(std::string("TOCSINET_LINE=") + c.setting);
    ASSERT_TRUE(Start("DOOR32.SYS", settings));
    line.CloseSlave();
    const int caller = run->Watch(line.master);
    bool local = c.setting != nullptr && std::string(c.setting) == "local";
    if (!local) {
      EXPECT_TRUE(CallerSees(caller, kPrompt)) << run->Received(caller);
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
      HangUpAndExpectTheEnd(caller, line.master);
      line.master = -1;
    } else {
      EXPECT_TRUE(run->PumpUntil([&] { return ScreenText().find("-->") != std::string::npos; }, 30));
      EXPECT_EQ(run->Received(caller).find("Tocsinet"), std::string::npos) << "a local session sends nothing";
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
      kill(run->Pid(), SIGTERM);
      EXPECT_TRUE(run->WaitForEnd(30));
    }
  }
}

// connect:, unix: and their telnet forms: the door dials the port or socket the BBS listens
// on, and the caller on the BBS's side of it sees the door; a hang-up is the end.
TEST_F(LineSettingsEndToEndTest, LinesTheDoorDials) {
  int port = 0;
  const int tcp = ListenOnLoopback(port);
  const std::string path = folder + "/run->sock";
  const int local = ListenOnUnixPath(path);
  const struct {
    std::string setting;
    int listener;
    bool telnet;
  } cases[] = {
      {"connect:127.0.0.1:" + std::to_string(port), tcp, false},
      {"unix:" + path, local, false},
      {"connect+telnet:localhost:" + std::to_string(port), tcp, true},
      {"unix+telnet:" + path, local, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    RemoveFile("run->log");
        ASSERT_TRUE(Start("DOOR.SYS", {"TOCSINET_LINE=" + c.setting}));
    int bbs = -1;
    run->PumpUntil(
        [&] {
          pollfd ready{c.listener, POLLIN, 0};
          return poll(&ready, 1, 0) > 0;
        },
        30);
    bbs = accept(c.listener, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    const int caller = run->Watch(bbs);
    EXPECT_TRUE(CallerSees(caller, kPrompt)) << run->Received(caller);
    EXPECT_EQ(run->Received(caller).rfind("\xff\xfb\x01", 0) == 0, c.telnet) << "a telnet line offers to echo first";
    EXPECT_NE(Log().find("remote, line " + c.setting.substr(0, c.setting.find(':'))), std::string::npos) << Log();
    HangUpAndExpectTheEnd(caller, bbs);
  }
  close(tcp);
  close(local);
}

// A BBS that is not listening: the log and standard error say so, naming the setting, and
// the door ends as for a lost carrier.
TEST_F(LineSettingsEndToEndTest, NobodyListeningEndsTheSessionWithTheReason) {
  int port = 0;
  close(ListenOnLoopback(port));  // a port that was free a moment ago and has no listener
  const struct {
    std::string setting;
    std::string why;
  } cases[] = {
      {"connect:127.0.0.1:" + std::to_string(port), "cannot connect: Connection refused"},
      {"unix:" + folder + "/nobody.sock", "cannot connect: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    RemoveFile("run->log");
        ASSERT_TRUE(Start("DOOR.SYS", {"TOCSINET_LINE=" + c.setting}));
    ASSERT_TRUE(run->WaitForEnd(30)) << "the door did not end";
    EXPECT_TRUE(run->ExitedCleanly());
    const std::string line = "TOCSINET_LINE=" + c.setting + ": " + c.why;
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
    EXPECT_NE(Log().find("end: carrier lost"), std::string::npos) << Log();
    EXPECT_NE(ReadFile("stderr.log").find(line), std::string::npos) << ReadFile("stderr.log");
  }
}

// A value the door cannot use is one line in the log and on standard error, naming the
// setting and the value, and the door goes on with the default: standard input and output
// for the line, code page 437 for the caller. socket:FD and telnet:FD must name a connected
// socket the door was given: a pipe, or a number the BBS left closed (which the door's own
// descriptors would otherwise take), is such a value.
TEST_F(LineSettingsEndToEndTest, ValuesThatCannotBeUsed) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const struct {
    std::vector<std::string> settings;
    bool givePipe;
    std::string problem;
  } cases[] = {
      {{"TOCSINET_LINE=socket:7"}, true,
       "TOCSINET_LINE=socket:7: descriptor 7 is not a connected socket the door was given"},
      {{"TOCSINET_LINE=telnet:3"}, false,
       "TOCSINET_LINE=telnet:3: descriptor 3 is not a connected socket the door was given"},
      {{"TOCSINET_LINE=socket:5"}, false,
       "TOCSINET_LINE=socket:5: descriptor 5 is not a connected socket the door was given"},
      {{"TOCSINET_LINE=modem"}, false, "TOCSINET_LINE=modem: not a line (use local, stdio, socket:FD"},
      {{"TOCSINET_LINE=stdio", "TOCSINET_CALLER_CHARSET=latin1"}, false,
       "TOCSINET_CALLER_CHARSET=latin1: not a character set (use utf8, cp437, or each way as "
       "keys=utf8,output=cp437); using cp437"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.back());
    Pty line;
    ASSERT_TRUE(line.Open());
    RemoveFile("door.log");
    input = output = line.slave;
    descriptors.clear();
    if (c.givePipe) descriptors.emplace_back(pipeEnds[0], 7);
    ASSERT_TRUE(Start("DOOR.SYS", c.settings));
    line.CloseSlave();
    const int caller = run->Watch(line.master);
    EXPECT_TRUE(CallerSees(caller, kPrompt)) << run->Received(caller);
    EXPECT_NE(Log().find(c.problem), std::string::npos) << Log();
    EXPECT_NE(ReadFile("stderr.log").find(c.problem), std::string::npos) << ReadFile("stderr.log");
    if (c.settings.front().rfind("TOCSINET_LINE=stdio", 0) != 0) {
      EXPECT_NE(Log().find("; using stdio"), std::string::npos) << Log();
    }
    HangUpAndExpectTheEnd(caller, line.master);
    line.master = -1;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

class ChatEndToEndTest : public LineSettingsEndToEndTest {
 protected:
  // The caller on a socket pair with the given settings, brought into the sysop's chat.
  void StartChat(const std::vector<std::string>& settings) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    descriptors = {{pair[1], 5}};
    ASSERT_TRUE(Start("DOOR.SYS", settings));
    close(pair[1]);
    callerFd = pair[0];
    caller = run->Watch(callerFd);
    ASSERT_TRUE(CallerSees(caller, kPrompt)) << run->Received(caller);
    ASSERT_EQ(write(console.master, "\x1b" "c", 2), 2);  // Alt-C
    ASSERT_TRUE(CallerSees(caller, kChatStarted)) << run->Received(caller);
    chatFrom = run->Received(caller).find(kChatStarted) + kChatStarted.size();
    // The chat forgets what the caller typed before it began, just after that line: the
    // caller types once the door has made its purge and waits for keys.
    ASSERT_TRUE(run->WaitUntilAsleep()) << "the chat never waited for keys";
  }
  void Type(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      run->Pump(0);
      ssize_t n = write(callerFd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 4096));
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  std::string SinceTheChat() const { return run->Received(caller).substr(chatFrom); }
  void End() {
    ASSERT_EQ(write(console.master, "\x1b", 1), 1);  // the sysop's ESC ends the chat
    ASSERT_TRUE(CallerSees(caller, "Sysop Chat Mode Ended."));
    HangUpAndExpectTheEnd(caller, callerFd);
  }

  int callerFd = -1, caller = -1;
  size_t chatFrom = 0;
};

// A caller on a UTF-8 terminal: the door's code page 437 reaches it as UTF-8 (the bullets of
// the opening lines, the box drawing echoed in the chat), and what it types in UTF-8 reaches
// the door as code page 437, which the sysop's screen shows as those characters.
TEST_F(ChatEndToEndTest, Utf8Caller) {
  StartChat({"TOCSINET_LINE=socket:5", "TOCSINET_CALLER_CHARSET=utf8"});
  EXPECT_NE(run->Received(caller).find("■"), std::string::npos) << run->Received(caller);
  Type("é╔═╗");
  EXPECT_TRUE(CallerSees(caller, "é╔═╗")) << SinceTheChat();
  EXPECT_TRUE(run->PumpUntil([&] { return ScreenText().find("é╔═╗") != std::string::npos; }, 30)) << ScreenText();
  End();
}

// A UTF-8 caller behind a BBS that translates the door's output itself (ENiGMA½'s
// `encoding: cp437`, Synchronet's Translate Character Set) but passes the typing through:
// the keys are taken as UTF-8, the door's output stays code page 437 for the BBS to turn.
TEST_F(ChatEndToEndTest, Utf8KeysBehindATranslatingBbs) {
  StartChat({"TOCSINET_LINE=socket:5", "TOCSINET_CALLER_CHARSET=keys=utf8,output=cp437"});
  EXPECT_NE(run->Received(caller).find("\xfe"), std::string::npos) << "the bullets as code page 437 bytes";
  EXPECT_NE(Log().find("caller's keys in UTF-8, output in code page 437"), std::string::npos) << Log();
  Type("café ╔═╗");
  EXPECT_TRUE(CallerSees(caller, "caf\x82 \xc9\xcd\xbb")) << SinceTheChat();
  EXPECT_TRUE(run->PumpUntil([&] { return ScreenText().find("café ╔═╗") != std::string::npos; }, 30)) << ScreenText();
  End();
}

// Telnet options the door never agreed to change nothing: an unasked-for COMPRESS2 does not
// make the door inflate what follows, and a 64 KB window-size subnegotiation is dropped up
// to its IAC SE; the caller's plain keys around them arrive exactly as typed.
TEST_F(ChatEndToEndTest, UnaskedForTelnetOptionsChangeNothing) {
  StartChat({"TOCSINET_LINE=telnet:5"});
  std::string naws = "\xff\xfa\x1f";
  naws += std::string(65536, 'Z');
  naws += "\xff\xf0";
  Type("plain\xff\xfa\x56\xff\xf0" "after" + naws + "keys");
  EXPECT_TRUE(CallerSees(caller, "plainafterkeys")) << SinceTheChat().substr(0, 400);
  run->Pump(200);
  EXPECT_EQ(SinceTheChat().find('Z'), std::string::npos) << "no byte of the subnegotiation became a key";
  EXPECT_EQ(ScreenText().find('Z'), std::string::npos) << ScreenText();
  End();
}

}  // namespace
