// The host's log: TOCSINET_LOG's file lines with their date, time and node, the words it
// takes, and a value it cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <regex>
#include <string>

#include "platform/host/host_log.h"
#include "platform/host/host_node.h"
#include "tests/support/temp_folder.h"

namespace {

// Points the log at a setting through the environment, writes events, and checks the resulting
// file, the reported problem or the node chosen. The variable and both node values belong to the
// whole process, so the log is reset after each change of the variable, and TearDown clears them
// all for the next test.
class HostLogTest : public FolderTest {
 protected:
  void UseLog(const std::string& value) {
    setenv("TOCSINET_LOG", value.c_str(), 1);
    ResetHostLog();
  }
  void TearDown() override {
    unsetenv("TOCSINET_LOG");
    ResetHostLog();
    SetNodeOption("");
    SetDropFileNode("");
  }
};

TEST_F(HostLogTest, FileLinesCarryTheLocalTimeAndNodeAndStayOneLineEach) {
  std::string path = folder + "/door.log";
  // This line must survive as the first one, which proves that the log appends.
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
    }
  }
  // A mistyped word must not be taken as a file name.
  EXPECT_FALSE(FileExists("sylog"));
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

}  // namespace
