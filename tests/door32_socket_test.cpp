// The real tocsinet binary started with a DOOR32.SYS that names the caller's socket, as a
// Linux BBS hands a telnet caller to a door: the door talks to the caller on that socket,
// and ends with status 0 when the caller hangs up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

class Door32SocketTest : public FolderTest {
 protected:
  // Starts the door on a DOOR32.SYS naming the door's end of a socket pair; answers what
  // the caller's end received before `until` appeared (or the door stopped sending), and
  // the door's exit status once the caller has hung up.
  void RunWithLine(const char* lineSetting, const std::string& until, std::string& received,
                   std::optional<int>& status) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    WriteFile("DOOR32.SYS", Door32SysText(pair[1]));
    ProgramLaunch launch = DoorLaunch(folder, {"DOOR32.SYS"});
    launch.environment = {"TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none"};
    if (lineSetting != nullptr) launch.environment.push_back(std::string("TOCSINET_LINE=") + lineSetting);
    launch.descriptors = {{pair[1], pair[1]}};  // the caller's end stays with the test
    ProgramRun door;
    ASSERT_TRUE(door.Start(launch));
    close(pair[1]);
    const int caller = door.Watch(pair[0]);
    // Generous bounds, so that a door that never answers fails the test instead of hanging it.
    door.PumpUntil([&] { return door.Received(caller).find(until) != std::string::npos || door.Closed(caller); },
                   60);
    received = door.Received(caller);
    door.Unwatch(caller);
    close(pair[0]);  // the caller hangs up
    if (door.WaitForEnd(10) && WIFEXITED(door.Status())) status = WEXITSTATUS(door.Status());
  }
};

}  // namespace

TEST_F(Door32SocketTest, TheCallerIsOnTheSocketTheDropFileNames) {
  std::string received;
  std::optional<int> status;
  RunWithLine("socket", "Tocsinet Version", received, status);
  EXPECT_NE(received.find("Tocsinet Version"), std::string::npos) << received;
  EXPECT_EQ(status, 0);
}

// With no line setting at all, a connected socket named by the drop file is the line.
TEST_F(Door32SocketTest, TheSocketIsTheLineWithoutAnySetting) {
  std::string received;
  std::optional<int> status;
  RunWithLine(nullptr, "Tocsinet Version", received, status);
  EXPECT_NE(received.find("Tocsinet Version"), std::string::npos) << received;
  EXPECT_EQ(status, 0);
}
