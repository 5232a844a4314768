// A drop file that says local, on a door whose standard input and output are a caller's
// pseudo-terminal (its controlling terminal too, as a BBS's is), with no line setting: the
// real binaries as a hostile caller meets them. The caller types the sysop's Alt keys as a
// terminal sends them and answers the configuration question; nothing of it may reach the
// sysop's keys, a shell or a file. Only TOCSINET_LINE=local, or no drop file at all, gives
// the door's own terminal to the sysop. A console terminal is driven by one door at a time.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/alert_texts.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

// Alt-J (the sysop's shell), Alt-H (hang up), Alt-X (exit), Alt-C (chat), Alt-minus, as
// ESC and a letter and as a terminal that reports the modifier (CSI u), then an answer to
// the configuration question that would make a command of the caller's the noise maker.
const std::string kHostileKeys =
    "\x1bj" "\x1bh" "\x1b" "c" "\x1b-" "\x1b[106;3u" "\x1bx" "touch CALLER-WAS-HERE\r";

const std::string kShellMarker = "SHELL-RAN";
const std::string kNotConfigured = "Tocsinet Must Be Configured At The Local Console!";
const std::string kSaysLocal = "remote, line stdio (the drop file says local, but a BBS gives a door the caller";

std::string ScreenText(const TerminalScreen& screen) {
  std::string text;
  for (const std::string& row : screen.Rows()) text += row + "\n";
  return text;
}

std::string Door32SaysLocal() {
  return CrLfLines({"0", "-1", "38400", "MY BBS", "1", "TEST CALLER", "TESTER", "100", "60", "1", "1"});
}

struct DropFile {
  const char* name;
  std::string text;
};

// The drop files that say local: DOOR32.SYS comm type 0 (Synchronet's and ENiGMA½'s for a
// door on standard I/O), DOOR.SYS and DORINFO1.DEF on COM0.
std::vector<DropFile> DropFilesThatSayLocal() {
  return {{"DOOR32.SYS", Door32SaysLocal()},
          {"DOOR.SYS", DoorSysText("GR", "COM0:")},
          {"DORINFO1.DEF", DorinfoText("1", "0")}};
}

class HostileCallerTest : public FolderTest {
 protected:
  HostileCallerTest() {
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    // The shell the door would start for Alt-J leaves a mark.
    WriteFile("shell.sh", "#!/bin/sh\ntouch \"" + folder + "/" + kShellMarker + "\"\nexit 0\n");
    chmod((folder + "/shell.sh").c_str(), 0755);
  }

  // Runs program with the drop file, the caller's pseudo-terminal as its standard input,
  // output and controlling terminal; once the caller has seen whenSeen and the door waits,
  // the caller types keys. Answers whether the door ended by itself with status 0.
  bool RunAsTheCaller(const std::string& program, const std::string& dropFile, const std::string& whenSeen,
                      const std::string& keys, const std::vector<std::string>& settings = {},
                      bool errorOnTheLine = false) {
    Pty line;
    if (!line.Open()) return false;
    ProgramLaunch launch = DoorLaunch(folder, {dropFile});
    if (!program.empty()) launch.program = program;
    launch.environment = {"TOCSINET_SOUND=log:" + folder + "/tones.log", "TOCSINET_LOG=" + folder + "/door.log",
                          "RA=" + folder + "/bbs", "COMSPEC=" + folder + "/shell.sh",
                          "SHELL=" + folder + "/shell.sh", "TERM=xterm", "TOCSINET_ROOM=none"};
    launch.environment.insert(launch.environment.end(), settings.begin(), settings.end());
    launch.input = launch.output = line.slave;
    launch.controllingTerminal = true;
    launch.errorFile = folder + "/stderr.log";
    if (errorOnTheLine) launch.error = line.slave;
    ProgramRun door;
    if (!door.Start(launch)) return false;
    line.CloseSlave();
    const int caller = door.Watch(line.master);
    bool typed = false;
    bool ended = door.PumpUntil(
        [&] {
          if (!typed && door.Received(caller).find(whenSeen) != std::string::npos && door.Asleep()) {
            typed = write(line.master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
          }
          return door.Ended();
        },
        120);
    EXPECT_TRUE(typed) << "the caller never saw \"" << whenSeen << "\":\n" << door.Received(caller);
    callerBytes = door.Received(caller);
    return ended && door.ExitedCleanly();
  }

  std::string Log() const { return FileExists("door.log") ? ReadFile("door.log") : ""; }

  // Nothing the caller typed ran or was written, and the log holds none of it.
  void ExpectNothingOfTheCallersKeys() {
    EXPECT_FALSE(FileExists(kShellMarker)) << "the caller's Alt-J started the sysop's shell";
    EXPECT_FALSE(FileExists("TOCSINET.CFG.new"));
    EXPECT_FALSE(FileExists("CALLER-WAS-HERE"));
    EXPECT_EQ(Log().find("CALLER-WAS-HERE"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Alt-"), std::string::npos) << "a caller's key acted as the sysop's:\n" << Log();
    EXPECT_NE(Log().find("end: back to the BBS"), std::string::npos) << Log();
  }

  std::string callerBytes;
};

// No TOCSINET.CFG: the question whose answer becomes a command is only for the sysop, and
// this door has no sysop's console (none named; "auto" in a remote session is none), so the
// caller is told and nothing is written.
TEST_F(HostileCallerTest, TheConfigurationQuestionIsNeverTheCallers) {
  for (const DropFile& drop : DropFilesThatSayLocal()) {
    for (const char* console : {"", "TOCSINET_CONSOLE=auto"}) {
      SCOPED_TRACE(std::string(drop.name) + " " + console);
      WriteFile(drop.name, drop.text);
      RemoveFile("door.log");
      std::vector<std::string> settings;
      if (*console != '\0') settings.push_back(console);
      EXPECT_TRUE(RunAsTheCaller("", drop.name, "Configuration Program", kHostileKeys, settings));
      EXPECT_NE(callerBytes.find("Tocsinet Version 1.10 Configuration Program"), std::string::npos) << callerBytes;
      EXPECT_NE(callerBytes.find(kNotConfigured), std::string::npos) << callerBytes;
      EXPECT_FALSE(FileExists("TOCSINET.CFG")) << ReadFile("TOCSINET.CFG");
      EXPECT_NE(Log().find(kSaysLocal), std::string::npos) << Log();
      ExpectNothingOfTheCallersKeys();
      RemoveFile(drop.name);
    }
  }
}

// With the door configured, the caller on the alert list: the alarm sounds and the door
// returns to the BBS as it would for any caller, whatever the caller typed meanwhile.
TEST_F(HostileCallerTest, TheSysopsAltKeysFromTheCallerAreOnlyKeys) {
  WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
  WriteFile("ALERT.LST", "all\r\n");
  for (const DropFile& drop : DropFilesThatSayLocal()) {
    SCOPED_TRACE(drop.name);
    WriteFile(drop.name, drop.text);
    RemoveFile("door.log");
    RemoveFile("tones.log");
    EXPECT_TRUE(RunAsTheCaller("", drop.name, "Alerting The Sysop Of Your Presence...", kHostileKeys));
    EXPECT_NE(callerBytes.find("Returning To The BBS.. Please Wait!"), std::string::npos) << callerBytes;
    EXPECT_TRUE(FileExists("tones.log")) << "the alarm did not sound";
    EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationFileText("INTERNAL"));
    EXPECT_NE(Log().find(kSaysLocal), std::string::npos) << Log();
    ExpectNothingOfTheCallersKeys();
    RemoveFile(drop.name);
  }
}

// A BBS that gives the caller's terminal as standard error too: what the door tells the
// sysop before its screen (the board's setting to change, a setting it cannot use) goes to
// the log and never to the caller, who sees the door's screen from its first byte.
TEST_F(HostileCallerTest, TheSysopsNotesNeverReachTheCaller) {
  // ENiGMA½'s DORINFO1.DEF, on COM1, as it writes it for every caller.
  const std::string enigma =
      CrLfLines({"MY BBS", "SYS", "OP", "COM1", "57600", "0", "TESTER", "TESTER", "HOME", "2", "30", "546", "-1"});
  std::vector<DropFile> drops = DropFilesThatSayLocal();
  drops.push_back({"DORINFO1.DEF", enigma});
  for (const DropFile& drop : drops) {
    SCOPED_TRACE(drop.name);
    WriteFile(drop.name, drop.text);
    RemoveFile("door.log");
    EXPECT_TRUE(RunAsTheCaller("", drop.name, "Configuration Program", "\x1bh", {"TOCSINET_CALLER_CHARSET=bogus"},
                               true));
    EXPECT_EQ(callerBytes.find("bogus"), std::string::npos) << callerBytes;
    EXPECT_EQ(callerBytes.find("ENiGMA"), std::string::npos) << callerBytes;
    EXPECT_EQ(callerBytes.rfind("\x1b[", 0), 0u) << "the caller's screen does not begin with the door's:\n"
                                                  << callerBytes;
    EXPECT_NE(Log().find("TOCSINET_CALLER_CHARSET=bogus"), std::string::npos) << Log();
    RemoveFile(drop.name);
  }
}

// A door on the kit starts its session the same way: the caller's ESC j is the caller's
// answer to the door's question, not the sysop's shell.
TEST_F(HostileCallerTest, AKitDoorGetsTheSameRule) {
  for (const DropFile& drop : DropFilesThatSayLocal()) {
    SCOPED_TRACE(drop.name);
    WriteFile(drop.name, drop.text);
    RemoveFile("door.log");
    EXPECT_TRUE(RunAsTheCaller(TOCSINET_KIT_DOOR, drop.name, "(Y/N)? ", "\x1bj\x1bh"));
    EXPECT_NE(callerBytes.find("Thanks for calling by"), std::string::npos) << callerBytes;
    EXPECT_NE(Log().find(kSaysLocal), std::string::npos) << Log();
    ExpectNothingOfTheCallersKeys();
    RemoveFile(drop.name);
  }
}

// The sysop asks for a local session: TOCSINET_LINE=local whatever the drop file says
// (a caller's socket in DOOR32.SYS included), or no drop file at all. The door's own
// terminal is the console: the sysop's Alt-J starts the shell there.
TEST_F(HostileCallerTest, ALocalSessionIsTheSysopsWhenAsked) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    const char* logged;
  } cases[] = {
      {{"DOOR.SYS"}, {"TOCSINET_LINE=local"}, "local (TOCSINET_LINE=local; no caller's line"},
      {{"DOOR32.SYS"}, {"TOCSINET_LINE=LOCAL"}, "local (TOCSINET_LINE=local; no caller's line"},
      {{}, {}, "local (no drop file; no caller's line"},
  };
  WriteFile("DOOR.SYS", DoorSysText());
  WriteFile("DOOR32.SYS", Door32SysText(9));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    RemoveFile("door.log");
    RemoveFile(kShellMarker);
    Pty terminal;
    ASSERT_TRUE(terminal.Open());
    ProgramLaunch launch = DoorLaunch(folder, c.args);
    launch.environment = {"TOCSINET_SOUND=none", "TOCSINET_LOG=" + folder + "/door.log", "RA=" + folder + "/bbs",
                          "COMSPEC=" + folder + "/shell.sh", "TERM=xterm"};
    launch.environment.insert(launch.environment.end(), c.settings.begin(), c.settings.end());
    launch.input = launch.output = terminal.slave;
    launch.controllingTerminal = true;
    ProgramRun door;
    ASSERT_TRUE(door.Start(launch));
    terminal.CloseSlave();
    TerminalScreen screen;
    door.Watch(terminal.master, &screen);
    // No configuration file: the door asks at its console, the sysop's terminal.
    ASSERT_TRUE(door.PumpUntil([&] { return ScreenText(screen).find("-->") != std::string::npos && door.Asleep(); }, 60))
        << ScreenText(screen);
    ASSERT_EQ(write(terminal.master, "\x1bj", 2), 2);
    EXPECT_TRUE(door.PumpUntil([&] { return FileExists(kShellMarker); }, 60)) << "Alt-J did not start the shell";
    kill(door.Pid(), SIGTERM);
    EXPECT_TRUE(door.WaitForEnd(60));
    EXPECT_NE(ReadFile("door.log").find(c.logged), std::string::npos) << ReadFile("door.log");
  }
}

// One console terminal for several nodes: the first door drives it, a second one given the
// same terminal runs without a console and says why, and once the first is killed outright
// the terminal is free for the next door, though a program the first door's shell left
// running still has the terminal open.
TEST_F(HostileCallerTest, OneDoorAtATimeDrivesAConsoleTerminal) {
  WriteFile("DOOR.SYS", DoorSysText());
  // The sysop's shell starts a program that outlives the door, on the console's terminal.
  WriteFile("keeper.sh", "#!/bin/sh\nsleep 600 &\necho $! $$ > \"" + folder + "/keeper.pid\"\nexec sleep 600\n");
  chmod((folder + "/keeper.sh").c_str(), 0755);
  Pty console;
  ASSERT_TRUE(console.Open());
  struct Node {
    Pty line;
    ProgramRun door;
    int caller = -1;
  };
  auto start = [&](Node& node, const std::string& log) {
    ASSERT_TRUE(node.line.Open());
    ProgramLaunch launch = DoorLaunch(folder);
    launch.environment = {"TOCSINET_SOUND=none", "TOCSINET_LOG=" + folder + "/" + log, "RA=" + folder + "/bbs",
                          "TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_ROOM=none",
                          "COMSPEC=" + folder + "/keeper.sh"};
    launch.input = launch.output = node.line.slave;
    launch.errorFile = folder + "/" + log + ".stderr";
    ASSERT_TRUE(node.door.Start(launch));
    node.line.CloseSlave();
    node.caller = node.door.Watch(node.line.master);
  };
  const std::string refused = "TOCSINET_CONSOLE=" + console.path +
                              ": another door drives this terminal as its console; no console";

  // The first door waits at the console for the sysop's answer.
  Node first;
  start(first, "first.log");
  TerminalScreen screen;
  first.door.Watch(console.master, &screen);
  ASSERT_TRUE(first.door.PumpUntil(
      [&] { return ScreenText(screen).find("-->") != std::string::npos && first.door.Asleep(); }, 60))
      << ScreenText(screen);

  Node second;
  start(second, "second.log");
  EXPECT_TRUE(second.door.WaitForEnd(60));
  EXPECT_NE(second.door.Received(second.caller).find(kNotConfigured), std::string::npos)
      << second.door.Received(second.caller);
  EXPECT_NE(ReadFile("second.log").find(refused), std::string::npos) << ReadFile("second.log");
  EXPECT_NE(ReadFile("second.log.stderr").find(refused), std::string::npos);
  EXPECT_FALSE(first.door.Ended()) << "the first door lost its console";

  ASSERT_EQ(write(console.master, "\x1bj", 2), 2);  // Alt-J
  ASSERT_TRUE(first.door.PumpUntil([&] { return FileExists("keeper.pid") && !ReadFile("keeper.pid").empty(); }, 60))
      << "the sysop's shell did not start";
  first.door.Kill();
  Node third;
  start(third, "third.log");
  TerminalScreen thirdScreen;
  third.door.Watch(console.master, &thirdScreen);
  EXPECT_TRUE(third.door.PumpUntil([&] { return ScreenText(thirdScreen).find("-->") != std::string::npos; }, 60))
      << ScreenText(thirdScreen);
  EXPECT_EQ(ReadFile("third.log").find("another door drives"), std::string::npos) << ReadFile("third.log");
  third.door.Kill();
  // The programs the first door's shell left: the background sleep and the shell itself.
  std::istringstream pids(ReadFile("keeper.pid"));
  for (pid_t pid; pids >> pid;) {
    if (pid > 1) kill(pid, SIGKILL);
  }
}

}  // namespace
