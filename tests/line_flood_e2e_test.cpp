// A caller's flood into the kit's line input, on the real wall door as a BBS runs it (the
// caller on an inherited socket, the sysop's console on a pseudo-terminal): the field takes
// what fits and echoes it once, the rest is refused, and the sysop's Alt-X at the console
// ends the door while the flood goes on.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

// The wall's line is 60 long.
constexpr std::size_t kLongestLine = 60;

std::string Letters(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class LineFloodTest : public FolderTest {};

TEST_F(LineFloodTest, TheSysopsAltXEndsTheDoorWhileTheCallerFloodsTheLine) {
  Pty console;
  int fds[2] = {-1, -1};
  ASSERT_TRUE(console.Open());
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  WriteFile("DOOR.SYS", DoorSysText("GR"));
  ProgramLaunch launch = DoorLaunch(folder, {"-N", "1", folder + "/DOOR.SYS"});
  launch.program = WALL_DOOR;
  launch.environment = {"TOCSINET_LINE=socket:5", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_ROOM=none", "TOCSINET_LOG=" + folder + "/run.log"};
  launch.descriptors = {{fds[1], 5}};
  ProgramRun run;
  ASSERT_TRUE(run.Start(launch));
  close(fds[1]);
  const int caller = fds[0];
  const int stream = run.Watch(caller);
  run.Watch(console.master);
  auto sees = [&](const std::string& text) {
    return run.PumpUntil([&] { return run.Received(stream).find(text) != std::string::npos; }, 60);
  };

  ASSERT_TRUE(sees("(Y/N)? ")) << run.Received(stream);
  ASSERT_TRUE(run.WaitUntilAsleep());
  ASSERT_EQ(write(caller, "y", 1), 1);
  ASSERT_TRUE(sees("Your line: ")) << run.Received(stream);
  ASSERT_TRUE(run.WaitUntilAsleep());
  const std::size_t fieldFrom = run.Received(stream).find("Your line: ");

  // Letters, no Enter, as fast as the door takes them, until the test says stop.
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  std::thread flood([&] {
    const std::string block = Letters(26 * 2500);
    std::size_t at = 0;
    while (!stop) {
      const ssize_t n = send(caller, block.data() + at, block.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        at = (at + static_cast<std::size_t>(n)) % block.size();
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
      pollfd room{caller, POLLOUT, 0};
      poll(&room, 1, 10);
    }
  });
  // Well past the field's length and the line's buffers.
  const bool flooded = run.PumpUntil([&] { return sent >= 4u * 1000 * 1000; }, 120);
  const bool written = write(console.master, "\x1bx", 2) == 2;
  const bool ended = run.WaitForEnd(60);
  stop = true;
  flood.join();
  ASSERT_TRUE(flooded) << "the door took " << sent << " bytes of the flood";
  ASSERT_TRUE(written);
  ASSERT_TRUE(ended) << "the door went on while the caller flooded it";
  EXPECT_TRUE(run.ExitedCleanly()) << run.Status();

  const std::string field = run.Received(stream).substr(fieldFrom);
  EXPECT_NE(field.find(Letters(kLongestLine)), std::string::npos) << "the field took what fits";
  EXPECT_EQ(field.find(Letters(kLongestLine + 1)), std::string::npos) << "and echoed no more";
  EXPECT_NE(ReadFile("run.log").find("Alt-X"), std::string::npos) << ReadFile("run.log");
  close(caller);
}

}  // namespace
