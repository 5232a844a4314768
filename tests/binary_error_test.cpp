// The real tocsinet binary started as a BBS starts it, with a drop file it cannot use: one
// error line on standard error, nothing to the caller on standard output, exit status 0.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the binary with the arguments, standard input on /dev/null, and standard output
// and error read to their end.
CapturedRun RunTocsinet(const std::vector<std::string>& args, const std::string& workDir) {
  ProgramLaunch launch = DoorLaunch(workDir, args);
  launch.environment = {"TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none"};
  return RunCapturingOutput(launch);
}

class BinaryErrorTest : public FolderTest {};

}  // namespace

TEST_F(BinaryErrorTest, AMissingDropFile) {
  CapturedRun run = RunTocsinet({"/no/such/DOOR.SYS"}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: /no/such/DOOR.SYS not found or BBS type not recognized\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(BinaryErrorTest, AnUnrecognisedDropFile) {
  std::string path = WriteFile("user.txt", "JOHN DOE\r\n");
  CapturedRun run = RunTocsinet({path}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: " + path + " not found or BBS type not recognized\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/TOCSINET.CFG"));  // nothing else was done
}

TEST_F(BinaryErrorTest, ADropFileTooShortForItsLayout) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "x\r\n";
  std::string path = WriteFile("door.sys", lines);
  CapturedRun run = RunTocsinet({path}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: " + path + " ends after line 20; DOOR.SYS needs 36 lines\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/TOCSINET.CFG"));
}

// The command tail is the arguments joined by blanks, shown in the message as given.
TEST_F(BinaryErrorTest, ArgumentsAreJoinedIntoOnePath) {
  CapturedRun run = RunTocsinet({"c:\\bbs\\dorinfo1.def", "extra"}, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: c:\\bbs\\dorinfo1.def extra not found or BBS type not recognized\n");
}

// A BBS that hands the door one socket for standard input, output and error: the message
// for the sysop must not reach the caller, who is on that socket.
TEST_F(BinaryErrorTest, NothingReachesACallerWhoIsOnStandardError) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ProgramLaunch launch = DoorLaunch("", {"/no/such/DOOR.SYS"});
  launch.environment = {"TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none"};
  launch.input = pair[1];
  launch.output = pair[1];
  launch.error = pair[1];
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  close(pair[1]);
  const int caller = door.Watch(pair[0]);
  door.PumpUntil([&] { return door.Closed(caller); }, 60);
  door.WaitForEnd(10);
  close(pair[0]);
  EXPECT_TRUE(door.ExitedCleanly());
  EXPECT_EQ(door.Received(caller), "");
}
