// The host's log: TOCSINET_LOG's file lines with their date, time and node, the words it
// takes, a value it cannot use, syslog's lines and their identity, the log's own folder
// when syslog cannot be reached (at the start or later), lines that a full file cannot take
// whole, and the text a line may hold.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/host/host_log.h"
#include "platform/host/host_node.h"
#include "platform/host/log_text.h"
#include "tests/support/syslog_sink.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

// The syslog stamp and identity in front of a message: "<13>Jan  2 11:50:53 tocsinet[PID]: ".
std::string SyslogText(const std::string& message) {
  static const std::regex kHeader("^<13>[A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d tocsinet\\[(\\d+)\\]: (.*)$");
  std::smatch match;
  if (!std::regex_match(message, match, kHeader)) return "NOT SYSLOG: " + message;
  if (match[1] != std::to_string(getpid())) return "OTHER PROCESS: " + message;
  return match[2];
}

// The log file's lines without their date and time.
std::vector<std::string> FileEvents(const std::string& text) {
  static const std::regex kStamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$");
  std::vector<std::string> events;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return events.push_back("UNENDED: " + text.substr(start)), events;
    std::string line = text.substr(start, end - start);
    std::smatch match;
    events.push_back(std::regex_match(line, match, kStamp) ? std::string(match[1]) : "NOT STAMPED: " + line);
    start = end + 1;
  }
  return events;
}

class HostLogTest : public FolderTest {
 protected:
  // The door's folder is the working directory: the test's folder here, with a syslog of
  // the test's own (and none when the test stops it).
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    savedFolder = here;
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ASSERT_TRUE(syslog.Listening());
    setenv("TOCSINET_SYSLOG_SOCKET", syslog.Path().c_str(), 1);
    unsetenv("TOCSINET_LOG");
    ResetHostLog();
    Listen();
  }
  void UseLog(const std::string& value) {
    setenv("TOCSINET_LOG", value.c_str(), 1);
    ResetHostLog();
    Listen();
  }
  void Listen() {
    SetHostLogListener([this](const std::string& notice) { notices.push_back(notice); });
  }
  void TearDown() override {
    unsetenv("TOCSINET_LOG");
    unsetenv("TOCSINET_SYSLOG_SOCKET");
    ResetHostLog();
    SetNodeOption("");
    SetDropFileNode("");
    if (!savedFolder.empty()) {
      EXPECT_EQ(chdir(savedFolder.c_str()), 0);
    }
  }

  std::string savedFolder;
  SyslogSink syslog{folder + "/syslog.sock"};
  std::vector<std::string> notices;
};

TEST_F(HostLogTest, FileLinesCarryTheLocalTimeAndNodeAndStayOneLineEach) {
  std::string path = folder + "/door.log";
  WriteFile("door.log", "earlier line\n");
  UseLog(path);
  SetDropFileNode("3");
  WriteHostLog("start: caller ANN");
  SetNodeOption("7");
  WriteHostLog("a name with\r\na line end and \x1b[2J");
  std::string text = ReadWholeFile(path);
  std::regex expected(
      "earlier line\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node 3: start: caller ANN\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d node 7: a name with\\?\\?a line end and \\?\\[2J\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  EXPECT_FALSE(HostLogSettingProblem());
  EXPECT_EQ(DescribeHostLogDestination(), "the file " + path);
  EXPECT_TRUE(notices.empty());
}

TEST_F(HostLogTest, NoneSyslogAndAMistypedWord) {
  struct Case {
    const char* value;
    bool problem;
  };
  for (Case c : {Case{"none", false}, Case{"syslog", false}, Case{"", false}, Case{"sylog", true}}) {
    UseLog(c.value);
    WriteHostLog("an event");
    auto problem = HostLogSettingProblem();
    EXPECT_EQ(problem.has_value(), c.problem) << c.value;
    if (problem) {
      EXPECT_NE(problem->find("TOCSINET_LOG=sylog"), std::string::npos) << *problem;
      EXPECT_TRUE(problem->ends_with("logging to syslog")) << *problem;
    }
  }
  EXPECT_FALSE(FileExists("sylog"));
  EXPECT_FALSE(FileExists("tocsinet.log"));
  EXPECT_TRUE(notices.empty());
}

// What journalctl -t tocsinet shows: the identity with the process, the node, the event as
// UTF-8 text, a caller's code page 437 letters as themselves.
TEST_F(HostLogTest, SyslogHasTheIdentityTheNodeAndUtf8Text) {
  UseLog("");
  SetNodeOption("4");
  WriteHostLogCp437("start: caller J\x99RG M\x9aLLER, location K\x94ln\x07");
  WriteHostLog("TOCSINET_CONSOLE=/dev/pts/\xc3\xa9: cannot open");
  std::vector<std::string> messages = syslog.Messages(2, 30);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(SyslogText(messages[0]), "node 4: start: caller JÖRG MÜLLER, location Köln?");
  EXPECT_EQ(SyslogText(messages[1]), "node 4: TOCSINET_CONSOLE=/dev/pts/é: cannot open");
  EXPECT_EQ(DescribeHostLogDestination(), "syslog, identity tocsinet (journalctl -t tocsinet)");
  EXPECT_FALSE(FileExists("tocsinet.log"));
}

// No syslog socket (a container, a minimal system): the log is tocsinet.log in the door's
// folder, which says why, the sysop hears it once, and --help says so before anything runs.
TEST_F(HostLogTest, WithoutSyslogTheLogIsInTheDoorsFolder) {
  syslog.Stop();
  ResetHostLog();  // no listener yet: what is said waits for one
  const std::string fallback = folder + "/tocsinet.log";
  const std::string notice = "syslog cannot be reached (" + folder +
                             "/syslog.sock: No such file or directory): the log is " + fallback;
  EXPECT_EQ(DescribeHostLogDestination(), "the file " + fallback + ", as syslog cannot be reached here (" + folder +
                                              "/syslog.sock: No such file or directory)");
  EXPECT_FALSE(FileExists("tocsinet.log")) << "--help made the file";
  SetNodeOption("2");
  WriteHostLog("start: caller ANN");
  Listen();
  WriteHostLogCp437("end: back to the BBS, 1 minute");
  EXPECT_EQ(FileEvents(ReadFile("tocsinet.log")),
            (std::vector<std::string>{"node 2: " + notice, "node 2: start: caller ANN",
                                      "node 2: end: back to the BBS, 1 minute"}));
  EXPECT_EQ(notices, std::vector<std::string>{notice});

  // A sysop's own TOCSINET.LOG in another case is the one written, and a log file that
  // cannot be opened falls back to syslog and so to the folder too.
  RemoveFile("tocsinet.log");
  WriteFile("TOCSINET.LOG", "");
  WriteFile("taken/x", "");
  UseLog(folder + "/taken");
  WriteHostLog("an event");
  std::vector<std::string> events = FileEvents(ReadFile("TOCSINET.LOG"));
  ASSERT_EQ(events.size(), 3u) << ReadFile("TOCSINET.LOG");
  EXPECT_EQ(events[1], "node 2: cannot open the log file TOCSINET_LOG=" + folder +
                           "/taken (Is a directory): logging to " + folder + "/TOCSINET.LOG");
  EXPECT_EQ(events[2], "node 2: an event");
  EXPECT_FALSE(FileExists("tocsinet.log"));
}

// A daemon that stops while the door runs: the line that finds it gone, and every later one,
// go to the door's folder, none lost.
TEST_F(HostLogTest, SyslogGoneMidSessionMovesTheLogToTheFolder) {
  UseLog("syslog");
  WriteHostLog("start: caller ANN");
  ASSERT_EQ(syslog.Messages(1, 30).size(), 1u);
  syslog.Stop();
  WriteHostLog("outcome: on the alert list");
  WriteHostLog("end: back to the BBS, 1 minute");
  std::vector<std::string> events = FileEvents(ReadFile("tocsinet.log"));
  ASSERT_EQ(events.size(), 3u) << ReadFile("tocsinet.log");
  EXPECT_NE(events[0].find("syslog cannot be reached"), std::string::npos) << events[0];
  EXPECT_TRUE(events[1].ends_with("outcome: on the alert list")) << events[1];
  EXPECT_TRUE(events[2].ends_with("end: back to the BBS, 1 minute")) << events[2];
  EXPECT_EQ(notices.size(), 1u);
}

// A full file (here the process's file-size limit, which makes the same short writes) takes
// no part of a line; the sysop hears it once, and a line that fits later still goes in.
TEST_F(HostLogTest, ALineTheFileCannotTakeWholeIsLeftOut) {
  const std::string path = folder + "/door.log";
  UseLog(path);
  WriteHostLog("start: caller ANN");
  const std::string before = ReadFile("door.log");
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit small = limit;
  small.rlim_cur = before.size() + 60;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteHostLog("outcome: on the alert list, and a longer line than fits");
  WriteHostLog("outcome: another line that does not fit either");
  WriteHostLog("end: 1 minute");
  const std::string after = ReadFile("door.log");
  setrlimit(RLIMIT_FSIZE, &limit);
  sigaction(SIGXFSZ, &saved, nullptr);
  std::vector<std::string> events = FileEvents(after);
  ASSERT_EQ(events.size(), 2u) << after;
  EXPECT_TRUE(events[1].ends_with("end: 1 minute")) << after;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "the log file " + path + " cannot take a whole line (File too large): lines that do not fit "
                        "are left out");
}

TEST_F(HostLogTest, TheNodeIsTheOptionThenTheDropFileThenTheProcess) {
  EXPECT_EQ(HostNode(), std::to_string(getpid()));
  SetDropFileNode(" 2 ");
  EXPECT_EQ(HostNode(), "2");
  SetDropFileNode("../x");  // not a number: never part of a file name
  EXPECT_EQ(HostNode(), std::to_string(getpid()));
  // A usable drop-file value is set first, so 11 can win only by precedence.
  SetDropFileNode("2");
  SetNodeOption("11");
  EXPECT_EQ(HostNode(), "11");
}

TEST(LogTextTest, EveryLineIsSafeText) {
  struct Case {
    const char* name;
    std::string event;
    bool cp437;
    std::string logged;
  };
  const Case cases[] = {
      {"code page 437 letters and box lines", "M\x81ller \xc4\xc4 \xe1", true, "Müller ── ß"},
      {"code page 437 controls", std::string("a\0b\x1b[2J\x7f\r\n", 10), true, "a?b?[2J???"},
      {"UTF-8 in the kit's text (a sysop's path) stays", "/home/j\xc3\xb6rg/DOOR.SYS \xe2\x82\xac", true,
       "/home/jörg/DOOR.SYS €"},
      {"code page 437 beside UTF-8", "\x99\xc3\xa9\xc3", true, "Öé├"},
      {"UTF-8 C1 controls in the kit's text", "a\xc2\x9b""2J", true, "a┬¢2J"},
      {"host UTF-8 kept", "/home/j\xc3\xb6rg/\xe2\x82\xac", false, "/home/jörg/€"},
      {"host bytes that are not UTF-8", "caf\xe9 \xc3 \xed\xa0\x80 \xc0\xaf", false, "caf? ? ??? ??"},
      {"C1 controls, separators and direction overrides", "a\xc2\x9b""2Jb\xe2\x80\xa8""c\xe2\x80\xae""d", false,
       "a?2Jb?c?d"},
      {"host controls", "a\tb\x1b]0;x\x07", false, "a?b?]0;x?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cp437 ? Cp437TextForLog(c.event) : HostTextForLog(c.event), c.logged) << c.name;
  }
}

}  // namespace
