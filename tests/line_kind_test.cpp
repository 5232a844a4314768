// Each kind of caller's line through the one interface the line's driver uses: a line that
// cannot be opened names its setting for the sysop and leaves no descriptor behind, and only
// a line with a modem lives through its DTR going low.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/line_kind.h"
#include "platform/host/line_setting.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(LineKind, ALineThatCannotOpenSaysWhichAndKeepsNothingOpen) {
  TempFolder folder;
  int closedFd = dup(2);
  ASSERT_GE(closedFd, 0);
  close(closedFd);
  struct Case {
    std::string setting;
    std::string said;  // the beginning of the sysop's line
  };
  const std::vector<Case> cases = {
      {"tty:" + folder.Path() + "/no-such-device", "TOCSINET_LINE=tty:"},
      {"tty:/dev/null", "TOCSINET_LINE=tty:/dev/null: not a terminal"},
      {"unix:" + folder.Path() + "/no-such-socket", "TOCSINET_LINE=unix:"},
      {"connect:127.0.0.1:1", "TOCSINET_LINE=connect:127.0.0.1:1"},
      {"tty:", "TOCSINET_LINE"},
  };
  for (const Case& c : cases) {
    LineSetting setting = ParseLineSetting(c.setting);
    std::unique_ptr<LineKindUnit> unit = MakeLineKind(setting);
    int before = OpenDescriptors();
    LineStreams streams;
    std::string problem;
    EXPECT_FALSE(unit->Open(streams, 0, problem)) << c.setting;
    EXPECT_EQ(problem.rfind(c.said, 0), 0u) << c.setting << ": " << problem;
    unit->Close(streams);
    streams.in.Release();
    streams.out.Release();
    EXPECT_EQ(OpenDescriptors(), before) << c.setting << ": a descriptor left open";
  }
}

TEST(LineKind, OnlyAModemLivesThroughItsDtrGoingLow) {
  // A socket line's hang-up is its end: its peer hears it at once.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  LineSetting socketSetting = ParseLineSetting("socket:" + std::to_string(pair[0]));
  ASSERT_EQ(socketSetting.kind, LineKind::Socket) << socketSetting.problem;
  std::unique_ptr<LineKindUnit> socketLine = MakeLineKind(socketSetting);
  LineStreams socketStreams;
  std::string problem;
  ASSERT_TRUE(socketLine->Open(socketStreams, 0, problem)) << problem;
  EXPECT_FALSE(socketLine->HasModem());
  EXPECT_FALSE(socketLine->SetDtr(socketStreams, true)) << "raising DTR never ends a line";
  EXPECT_TRUE(socketLine->SetDtr(socketStreams, false));
  char byte;
  EXPECT_EQ(read(pair[1], &byte, 1), 0) << "the peer sees the line close";
  socketLine->Close(socketStreams);
  socketStreams.in.Release();
  close(pair[0]);
  close(pair[1]);

  // A serial line's modem hangs up while DTR is low and the kit raises it again.
  Pty pty;
  ASSERT_TRUE(pty.Open());
  std::unique_ptr<LineKindUnit> ttyLine = MakeLineKind(ParseLineSetting("tty:" + pty.path));
  LineStreams ttyStreams;
  ASSERT_TRUE(ttyLine->Open(ttyStreams, 0, problem)) << problem;
  EXPECT_TRUE(ttyLine->HasModem());
  EXPECT_FALSE(ttyLine->JoinsCrPairs()) << "a serial line's bytes come as they were sent";
  EXPECT_FALSE(ttyLine->SetDtr(ttyStreams, false));
  EXPECT_FALSE(ttyLine->SetDtr(ttyStreams, true));
  ttyLine->Close(ttyStreams);
  ttyStreams.in.Release();
}

}  // namespace
