// The real binary's command line (--help, --version, -D, -N, a usage error) and its log,
// read back from a TOCSINET_LOG file: a whole alert session, sessions that end on a
// problem, and a caller who hangs up.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host_options.h"
#include "tests/support/alert_texts.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/syslog_sink.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

using namespace tocsinet;

namespace {

// The log file's lines without their date and time, which are checked once for their form.
std::vector<std::string> LogEvents(const std::string& text) {
  static const std::regex kStamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$");
  std::vector<std::string> events;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::smatch match;
    if (std::regex_match(line, match, kStamp)) {
      events.push_back(match[1]);
    } else {
      events.push_back("NOT STAMPED: " + line);
    }
    start = end + 1;
  }
  return events;
}

class LogEndToEndTest : public FolderTest {
 protected:
  LogEndToEndTest() {
    WriteFile("node1/DOOR.SYS", DoorSysText());
    WriteFile("bbs/DORINFO1.DEF", DorinfoText());
    WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
    std::filesystem::create_directories(folder + "/log");
  }

  ProgramLaunch Launch(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
    ProgramLaunch launch = DoorLaunch(folder, args);
    // The test's own settings come first and win over these defaults.
    environment.insert(environment.end(), {"TOCSINET_LOG=" + logPath, "TOCSINET_CONSOLE=none",
                                           "TOCSINET_SOUND=none", "TOCSINET_LINE=stdio",
                                           "TOCSINET_SYSLOG_SOCKET=" + syslog.Path()});
    launch.environment = environment;
    return launch;
  }

  // Runs the door on a caller's pseudo-terminal until it ends; hangUpWhen: a text the
  // caller sees, after which the caller's side closes.
  void RunSession(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const std::string& hangUpWhen = "") {
    Pty line;
    ASSERT_TRUE(line.Open(true));
    ProgramLaunch launch = Launch(args, environment);
    ProgramRun door;
    ASSERT_TRUE(StartOnCallerLine(door, launch, line, folder + "/stderr.log"));
    int caller = door.Watch(line.master);
    if (!hangUpWhen.empty()) {
      ASSERT_TRUE(door.PumpUntil([&] { return CallerText(door.Received(caller)).find(hangUpWhen) != std::string::npos; },
                                 30))
          << door.Received(caller);
      door.Unwatch(caller);
      line.CloseMaster();
    }
    ASSERT_TRUE(door.WaitForEnd(30));
    EXPECT_TRUE(door.ExitedCleanly());
    callerSaw = CallerText(door.Received(caller));
  }

  // Runs the door until it ends with the sysop's console on a window of its own, named last
  // in its environment; consoleRows: the console's last picture, a row each.
  void RunOnConsole(const std::vector<std::string>& args, std::vector<std::string> environment) {
    Pty console;
    ASSERT_TRUE(console.Open(true, kSysopWindowRows));
    environment.push_back("TOCSINET_CONSOLE=" + console.path);
    ProgramLaunch launch = Launch(args, environment);
    launch.errorFile = folder + "/stderr.log";
    ProgramRun door;
    ASSERT_TRUE(door.Start(launch));
    TerminalScreen screen(kSysopWindowRows, 80, true);
    door.Watch(console.master, &screen);
    ASSERT_TRUE(door.WaitForEnd(30));
    EXPECT_TRUE(door.ExitedCleanly());
    for (int i = 0; i < 5; ++i) door.Pump(20);
    consoleRows = screen.Rows();
  }

  std::vector<std::string> Events() const { return LogEvents(ReadWholeFile(logPath)); }

  std::string logPath = folder + "/log/tocsinet.log";
  std::string callerSaw;
  std::vector<std::string> consoleRows;
  // Syslog as the door finds it: the test's own, whatever the machine has at /dev/log.
  SyslogSink syslog{folder + "/syslog.sock"};
};

TEST_F(LogEndToEndTest, AWholeAlertSession) {
  WriteFile("ALERT.LST", "john smith\r\n");
  RunSession({"-N", "4", folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/bbs"});
  EXPECT_NE(callerSaw.find(kReturning), std::string::npos) << callerSaw;
  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "node 4: start: caller Test Caller, level 100, location (not given), drop file DOOR.SYS " +
                              folder + "/node1/DOOR.SYS, remote, line stdio (TOCSINET_LINE)",
                          "node 4: caller: JOHN SMITH (drop file name Test Caller), level 100, location Springfield",
                          "node 4: outcome: alert list: JOHN SMITH is in ALERT.LST, internal noise maker",
                          "node 4: end: back to the BBS, 0 minutes used",
                      }));
}

// A caller's name and location in code page 437 are letters in the log, as the console shows
// them, not bytes that journalctl shows as a blob.
TEST_F(LogEndToEndTest, ACallersCodePage437NameIsUtf8InTheLog) {
  WriteFile("bbs/DORINFO1.DEF", "MY BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJ\x99RG\r\nM\x9aLLER\r\n"
                                "K\x99LN\r\n1\r\n100\r\n60\r\n");
  RunSession({folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/bbs"});
  const std::string log = ReadWholeFile(logPath);
  EXPECT_NE(log.find("JÖRG MÜLLER"), std::string::npos) << log;
  EXPECT_NE(log.find("KÖLN"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x99'), std::string::npos) << log;
}

TEST_F(LogEndToEndTest, SessionsThatEndOnAProblem) {
  struct Case {
    const char* name;
    std::vector<std::string> args, environment;
    std::string problem;
    bool started;
  } cases[] = {
      {"no such drop file", {"-D", folder + "/node1/door32.sys"}, {"RA=" + folder + "/bbs"},
       "problem: ERROR: " + folder + "/node1/door32.sys not found or BBS type not recognized", false},
      {"RA not set", {"-D", folder + "/node1/DOOR.SYS"}, {},
       "problem: Environment Variable 'RA' Not Set! (set RA to the BBS folder that holds DORINFO1.DEF)", true},
      {"DORINFO1.DEF missing", {folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/nobbs/"},
       "problem: DORINFO1.DEF Not Found! Check Configuration! (looked for " + folder + "/nobbs/DORINFO1.DEF; RA=" +
           folder + "/nobbs/)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(logPath);
    RunSession(c.args, c.environment);
    std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    // The node is the drop file's (DOOR.SYS names none) or else the process's.
    std::regex prefix("node \\d+: (.*)");
    std::vector<std::string> texts;
    for (const std::string& event : events) {
      std::smatch match;
      texts.push_back(std::regex_match(event, match, prefix) ? std::string(match[1]) : "UNNAMED " + event);
    }
    if (c.started) {
      ASSERT_EQ(texts.size(), 3u) << ReadWholeFile(logPath);
      EXPECT_EQ(texts[0].rfind("start: caller Test Caller, level 100", 0), 0u) << texts[0];
      EXPECT_EQ(texts[1], c.problem);
      EXPECT_EQ(texts[2], "end: back to the BBS, 0 minutes used");
    } else {
      EXPECT_EQ(texts, std::vector<std::string>{c.problem});
    }
  }
}

// The caller hangs up while the sysop is asked for the noise maker at the console.
TEST_F(LogEndToEndTest, ACallerWhoHangsUp) {
  RemoveFile("TOCSINET.CFG");
  Pty console;
  ASSERT_TRUE(console.Open(true));
  RunSession({"-N", "2", folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/bbs", "TOCSINET_CONSOLE=" + console.path},
             "Path And Filename To Your Noise Maker");
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u) << ReadWholeFile(logPath);
  EXPECT_EQ(events[0].rfind("node 2: start: caller Test Caller", 0), 0u) << events[0];
  EXPECT_EQ(events[1], "node 2: end: carrier lost, 0 minutes used");
  EXPECT_FALSE(FileExists("TOCSINET.CFG"));
}

// The 30-line CHAIN.TXT that Synchronet and Mystic write runs the door to its end.
TEST_F(LogEndToEndTest, TheChainTxtOfEachPackage) {
  struct Case {
    const char* package;
    std::string start;
  } cases[] = {
      {"synchronet", "start: caller SYSOP JANE (drop file name Jane Sysop), level 90, location (not given), "
                     "drop file CHAIN.TXT "},
      {"mystic", "start: caller Night Owl (drop file name Pat Quinn), level 20, location (not given), "
                 "drop file CHAIN.TXT "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    std::filesystem::remove(logPath);
    std::string path = WriteFile(std::string(c.package) + "/CHAIN.TXT",
                                 ReadWholeFile(std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/" +
                                               c.package + "/CHAIN.TXT"));
    RunSession({"-D", path}, {"RA=" + folder + "/bbs"});
    EXPECT_NE(callerSaw.find(kReturning), std::string::npos) << callerSaw;
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 4u) << ReadWholeFile(logPath);
    EXPECT_NE(events[0].find(c.start + path + ", remote"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("caller: JOHN SMITH (drop file name "), std::string::npos) << events[1];
    EXPECT_NE(events[3].find("end: back to the BBS"), std::string::npos) << events[3];
  }
}

// A log file that cannot be opened: the session runs as ever (its lines go to syslog).
TEST_F(LogEndToEndTest, ALogFileThatCannotBeOpenedChangesNothingForTheCaller) {
  logPath = folder + "/no/such/folder/tocsinet.log";
  RunSession({folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/bbs"});
  EXPECT_NE(callerSaw.find(kReturning), std::string::npos) << callerSaw;
  EXPECT_FALSE(std::filesystem::exists(logPath));
  // The fallback's notice, the start, the caller DORINFO1.DEF names, the outcome, the end.
  std::vector<std::string> messages = syslog.Messages(5, 30);
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_NE(messages[0].find("tocsinet["), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(": cannot open the log file TOCSINET_LOG=" + logPath +
                             " (No such file or directory): logging to syslog"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[4].find(": end: back to the BBS"), std::string::npos) << messages[4];
}

// The BBS's user, who may write the door's folder, plants a link as the folder of the log and
// of the tone log (logs -> elsewhere): a door run as root writes neither there. The log goes
// to syslog instead, saying why, and the tones are silent.
TEST_F(LogEndToEndTest, ALinkPlantedAsTheLogsFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  std::filesystem::create_directories(folder + "/elsewhere");
  ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), (folder + "/logs").c_str()), 0);
  ASSERT_EQ(lchown((folder + "/logs").c_str(), 65534, 65534), 0);
  logPath = folder + "/logs/tocsinet.log";
  RunSession({folder + "/node1/DOOR.SYS"},
             {"RA=" + folder + "/bbs", "TOCSINET_SOUND=log:" + folder + "/logs/tones.log"});
  EXPECT_NE(callerSaw.find(kReturning), std::string::npos) << callerSaw;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/elsewhere"), {}), 0)
      << "a file was made through the link";
  std::vector<std::string> messages = syslog.Messages(1, 30);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find(": cannot open the log file TOCSINET_LOG=" + logPath +
                             " (Operation not permitted): logging to syslog"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(ReadWholeFile(folder + "/stderr.log").find("TOCSINET_SOUND=log:" + folder + "/logs/tones.log: "),
            std::string::npos)
      << ReadWholeFile(folder + "/stderr.log");
}

// No syslog on this machine (a container): the log is tocsinet.log in the door's folder, and
// the sysop is told once on the console, where it stays above the door's last picture, and
// once on standard error; --help says where the log goes.
TEST_F(LogEndToEndTest, WithoutSyslogTheLogIsInTheDoorsFolderAndTheSysopIsToldOnce) {
  syslog.Stop();
  const std::string fallback = folder + "/tocsinet.log";
  const std::string notice = "syslog cannot be reached (" + syslog.Path() +
                             ": No such file or directory): the log is " + fallback;
  // TOCSINET_LOG empty: the default, syslog.
  ASSERT_NO_FATAL_FAILURE(RunOnConsole({folder + "/Node9/door.sys"}, {"TOCSINET_LOG="}));
  const std::string problem = "ERROR: " + folder + "/Node9/door.sys not found or BBS type not recognized";
  EXPECT_EQ(ReadWholeFile(folder + "/stderr.log"), notice + "\n" + problem + "\n");
  int shown = 0;
  std::string rows;
  for (const std::string& row : consoleRows) {
    shown += row.find(notice.substr(0, 60)) != std::string::npos ? 1 : 0;
    rows += row + "\n";
  }
  EXPECT_EQ(shown, 1) << rows;
  std::vector<std::string> events = LogEvents(ReadWholeFile(fallback));
  ASSERT_EQ(events.size(), 2u) << ReadWholeFile(fallback);
  EXPECT_TRUE(events[0].ends_with(": " + notice)) << events[0];
  EXPECT_TRUE(events[1].ends_with(": problem: " + problem)) << events[1];

  CapturedRun help = RunCapturingOutput(Launch({"--help"}, {"TOCSINET_LOG=syslog"}));
  EXPECT_NE(help.out.find("goes to\n  the file " + fallback + ", as syslog cannot be reached here (" + syslog.Path() +
                          ": No such file or directory).\n"),
            std::string::npos)
      << help.out;
}

// Standard error that is the caller's line (ENiGMA½ gives a door one descriptor for both)
// gets nothing of it: the caller never reads the sysop's notice.
TEST_F(LogEndToEndTest, WithoutSyslogTheCallerIsNotTold) {
  syslog.Stop();
  Pty line;
  ASSERT_TRUE(line.Open(true));
  ProgramLaunch launch = Launch({folder + "/node1/DOOR.SYS"}, {"TOCSINET_LOG=", "RA=" + folder + "/bbs"});
  launch.input = launch.output = launch.error = line.slave;
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  line.CloseSlave();
  int caller = door.Watch(line.master);
  ASSERT_TRUE(door.WaitForEnd(30));
  EXPECT_TRUE(door.ExitedCleanly());
  const std::string saw = door.Received(caller);
  EXPECT_NE(CallerText(saw).find(kReturning), std::string::npos) << saw;
  EXPECT_EQ(saw.find("syslog"), std::string::npos) << saw;
  EXPECT_NE(ReadWholeFile(folder + "/tocsinet.log").find("syslog cannot be reached"), std::string::npos);
}

// A line the file cannot take whole (a full disk; here the door's file-size limit, which
// makes the same short writes) leaves nothing of itself in the log or the tone log; the
// sysop hears of each file once, and the session runs to its end.
TEST_F(LogEndToEndTest, ALineThatDoesNotFitLeavesNoPartBehind) {
  WriteFile("ALERT.LST", "john smith\r\n");
  const std::string filler(4000, 'x');
  WriteFile("log/tocsinet.log", filler + "\n");
  WriteFile("tones.log", filler + "\n");
  rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit small = limit;
  // Room for the end's line, not for the start's or for the alarm's tones.
  small.rlim_cur = filler.size() + 1 + 70;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Pty line;
  ASSERT_TRUE(line.Open(true));
  ProgramLaunch launch = Launch({"-N", "5", folder + "/node1/DOOR.SYS"},
                                {"RA=" + folder + "/bbs", "TOCSINET_SOUND=log:" + folder + "/tones.log"});
  launch.input = launch.output = line.slave;
  launch.errorFile = folder + "/stderr.log";
  ProgramRun door;
  const bool started = door.Start(launch);
  setrlimit(RLIMIT_FSIZE, &limit);
  ASSERT_TRUE(started);
  line.CloseSlave();
  int caller = door.Watch(line.master);
  ASSERT_TRUE(door.WaitForEnd(60));
  EXPECT_TRUE(door.ExitedCleanly()) << door.Status();
  EXPECT_NE(CallerText(door.Received(caller)).find(kReturning), std::string::npos);

  const std::string log = ReadWholeFile(logPath);
  std::vector<std::string> events = LogEvents(log.substr(filler.size() + 1));
  EXPECT_EQ(events, std::vector<std::string>{"node 5: end: back to the BBS, 0 minutes used"}) << log;
  const std::string tones = ReadWholeFile(folder + "/tones.log");
  ASSERT_GE(tones.size(), filler.size() + 1);
  EXPECT_TRUE(std::regex_match(tones.substr(filler.size() + 1), std::regex("(\\d+ \\d+\n)*")))
      << tones.substr(filler.size() + 1);
  EXPECT_LT(tones.size(), small.rlim_cur);
  EXPECT_EQ(ReadWholeFile(folder + "/stderr.log"),
            "the log file " + logPath + " cannot take a whole line (File too large): lines that do not fit are left "
            "out\nTOCSINET_SOUND=log:" + folder + "/tones.log: the tone log cannot take a whole line (File too large): "
            "tones that do not fit are left out\n");
}

// The drop-file error reaches the sysop three ways: the console named by TOCSINET_CONSOLE,
// where it stays when the door has gone, standard error, and the log; the path shows as
// the BBS gave it.
TEST_F(LogEndToEndTest, TheDropFileErrorOnTheConsoleOnStandardErrorAndInTheLog) {
  ASSERT_NO_FATAL_FAILURE(RunOnConsole({folder + "/Node9/door.sys"}, {}));
  const std::string message = "ERROR: " + folder + "/Node9/door.sys not found or BBS type not recognized";
  bool shown = false;
  for (const std::string& row : consoleRows) shown = shown || row.find(message.substr(0, 60)) != std::string::npos;
  std::string rows;
  for (const std::string& row : consoleRows) rows += row + "\n";
  EXPECT_TRUE(shown) << "the console's last picture lacks the error:\n" << rows;
  EXPECT_EQ(ReadWholeFile(folder + "/stderr.log"), message + "\n");
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 1u) << ReadWholeFile(logPath);
  EXPECT_NE(events[0].find(": problem: " + message), std::string::npos) << events[0];
}

// Settings the door cannot use: one clear line naming the setting and its value, in the
// log and on standard error, then the default.
TEST_F(LogEndToEndTest, SettingsItCannotUseAreNamed) {
  // A log setting that is no path: syslog instead, and the sysop is told.
  ProgramLaunch launch = Launch({folder + "/nothing/DOOR.SYS"});
  launch.environment.insert(launch.environment.begin(), "TOCSINET_LOG=tocsinet-log");
  CapturedRun run = RunCapturingOutput(launch);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.rfind("TOCSINET_LOG=tocsinet-log is not syslog, none or a path", 0), 0u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/tocsinet-log"));

  // A console that cannot be opened: the session runs headless and the log says why.
  RunSession({folder + "/node1/DOOR.SYS"}, {"RA=" + folder + "/bbs", "TOCSINET_CONSOLE=" + folder + "/no-tty"});
  EXPECT_NE(callerSaw.find(kReturning), std::string::npos) << callerSaw;
  std::string log = ReadWholeFile(logPath);
  EXPECT_NE(log.find(": TOCSINET_CONSOLE=" + folder + "/no-tty: cannot open"), std::string::npos) << log;
}

class CommandLineTest : public LogEndToEndTest {};

TEST_F(CommandLineTest, HelpAndVersion) {
  CapturedRun help = RunCapturingOutput(Launch({"--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: tocsinet [-D PATH] [-N NODE] [PATH]\n", 0), 0u) << help.out;
  for (const char* setting : {"TOCSINET_LINE", "TOCSINET_CONSOLE", "TOCSINET_SOUND", "TOCSINET_LOG", "RA ",
                              "COMSPEC"}) {
    EXPECT_NE(help.out.find(setting), std::string::npos) << setting;
  }
  EXPECT_EQ(help.out.substr(help.out.size() - 17), "See tocsinet(1).\n") << help.out;
  EXPECT_NE(help.out.find("goes to\n  the file " + logPath + ".\n"), std::string::npos) << help.out;

  CapturedRun version = RunCapturingOutput(Launch({"--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("tocsinet 1\\.10\nbuild [^\n]+\n"))) << version.out;
  EXPECT_FALSE(std::filesystem::exists(logPath));  // neither is a session
}

// A door built on the kit: its --help lists the kit's settings and none of Tocsinet's own,
// names no manual page it does not have, and --version is the door's own.
TEST_F(CommandLineTest, ADoorOnTheKitSpeaksForItself) {
  ProgramLaunch launch = Launch({"--help"});
  launch.program = TOCSINET_KIT_DOOR;
  CapturedRun help = RunCapturingOutput(launch);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: oneliners [-D PATH] [-N NODE] [PATH]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("A one-liners wall"), std::string::npos) << help.out;
  for (const char* setting : {"TOCSINET_LINE", "TOCSINET_CONSOLE", "TOCSINET_LOG", "TOCSINET_ROOM", "COMSPEC"}) {
    EXPECT_NE(help.out.find("\n  " + std::string(setting) + " "), std::string::npos) << setting;
  }
  EXPECT_EQ(help.out.find("RA "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("DORINFO1.DEF (and PAGESTAT.RA)"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("See "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("tocsinet("), std::string::npos) << help.out;

  launch.args = {"--version"};
  CapturedRun version = RunCapturingOutput(launch);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "oneliners 1.0\n");
}

// The settings list: the door's own rows above the kit's, in the kit's columns (a long name
// on a line of its own, a second line of text under the first), and its manual page.
TEST(HelpTextTest, TheDoorsOwnSettingsAndManualPage) {
  std::string help = HelpText("wall", "A wall.\n",
                              {{"WALL_FILE", "the wall's file"},
                               {"WALL_A_VERY_LONG_SETTING_NAME", "first line\nsecond line"}},
                              "wall(6)");
  EXPECT_NE(help.find("Settings (environment):\n"
                      "  WALL_FILE                the wall's file\n"
                      "  WALL_A_VERY_LONG_SETTING_NAME\n"
                      "                           first line\n"
                      "                           second line\n"
                      "  TOCSINET_LINE "),
            std::string::npos)
      << help;
  EXPECT_EQ(help.substr(help.size() - 13), "See wall(6).\n") << help;
}

// A start-up script's line, written by the door's own log code: stamped with the node, its
// control bytes as '?', nothing on standard output or error, no session.
TEST_F(CommandLineTest, ALogLineOfAStartUpScript) {
  CapturedRun run = RunCapturingOutput(Launch({"-N", "6", "--log", "tocsinet-door: left out: BAD\x1b[2J\r\nX"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(Events(), std::vector<std::string>{"node 6: tocsinet-door: left out: BAD?[2J??X"});
}

TEST_F(CommandLineTest, AnythingElseBeginningWithADashIsAUsageError) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-x"}, {"--node", "3"}, {"-N", "three", "DOOR.SYS"}, {"-D"}, {"-"}}) {
    SCOPED_TRACE(args[0]);
    CapturedRun run = RunCapturingOutput(Launch(args));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage: tocsinet [-D PATH] [-N NODE] [PATH]\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("tocsinet: ", 0), 0u) << run.err;
  }
  std::vector<std::string> events = LogEvents(ReadWholeFile(logPath));
  ASSERT_EQ(events.size(), 5u);
  EXPECT_NE(events[0].find("usage error: unknown option '-x'; the door did not run"), std::string::npos) << events[0];
}

// The words of the command line as the parser takes them (the binary's runs above cover
// what the door then does).
TEST(CommandLineParseTest, PathsOptionsAndTheirMistakes) {
  struct Case {
    std::vector<std::string> args;
    CommandAction action;
    std::string dropFile, node, problem;
  } cases[] = {
      {{}, CommandAction::RunDoor, "", "", ""},
      {{"/bbs/node 1/door.sys"}, CommandAction::RunDoor, "/bbs/node 1/door.sys", "", ""},
      {{"C:\\BBS\\NODE", "1\\DOOR.SYS"}, CommandAction::RunDoor, "C:\\BBS\\NODE 1\\DOOR.SYS", "", ""},
      {{"-D", "/bbs/door.sys", "-N", "12"}, CommandAction::RunDoor, "/bbs/door.sys", "12", ""},
      {{"-N3", "-D/bbs/door.sys"}, CommandAction::RunDoor, "/bbs/door.sys", "3", ""},
      {{"-N", "2", "/bbs/door.sys"}, CommandAction::RunDoor, "/bbs/door.sys", "2", ""},
      {{"--", "-odd name.sys"}, CommandAction::RunDoor, "-odd name.sys", "", ""},
      {{"door.sys", "--version"}, CommandAction::ShowVersion, "", "", ""},
      {{"-D", "a.sys", "b.sys"}, CommandAction::UsageError, "", "", "two drop files: -D a.sys and b.sys"},
      {{"-N", "2", "a.sys", "b.sys"}, CommandAction::UsageError, "", "", "more than one drop file: 'a.sys' and 'b.sys'"},
      {{"-N", "../x"}, CommandAction::UsageError, "", "", "-N takes a node number, not '../x'"},
      {{"-N"}, CommandAction::UsageError, "", "", "-N needs the node's number"},
      {{"-D", ""}, CommandAction::UsageError, "", "", "-D needs the drop file's path"},
      {{"-d", "door.sys"}, CommandAction::UsageError, "", "", "unknown option '-d'"},
      {{"-N", "3", "--log", "tocsinet-door: a note"}, CommandAction::WriteLogLine, "", "3", ""},
      {{"--log"}, CommandAction::UsageError, "", "", "--log needs the line to write"},
      {{"--log", "a note", "DOOR.SYS"}, CommandAction::UsageError, "", "", "--log takes no drop file"},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.args);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.action, c.action) << name;
    EXPECT_EQ(line.dropFile, c.dropFile) << name;
    EXPECT_EQ(line.node, c.node) << name;
    EXPECT_EQ(line.problem, c.problem) << name;
  }
}

}  // namespace
