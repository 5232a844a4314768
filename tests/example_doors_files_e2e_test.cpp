// The example doors on the kit (examples/kit-door: the one-liners wall and the voting booth)
// run as a BBS runs them, the caller on a pseudo-terminal, with their shared file in the
// hands of a hostile neighbour: a FIFO, a link to /dev/zero, a symbolic or hard link to a
// secret in another folder planted under its name. The door tells the caller the file cannot
// be used, shows nothing of the secret and writes nothing into it, never hangs, and a hang-up
// or the BBS's SIGTERM still ends it while it waits for another node's lock. Sixteen callers
// on sixteen nodes at once lose nothing on either door.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kSecret = "hunter2-the-sysops-secret";

struct Door {
  const char* name;
  const char* program;
  const char* sharedFile;
};
const Door kWall{"wall", WALL_DOOR, "ONELINER.DAT"};
const Door kBooth{"booth", BOOTH_DOOR, "BOOTH.DAT"};

// One caller of one node: the door in the folder "door", its drop file in "nodeN".
struct Caller {
  Pty line;
  std::unique_ptr<ProgramRun> run = std::make_unique<ProgramRun>();
  int stream = -1;

  const std::string& Received() const { return run->Received(stream); }
  bool Sees(const std::string& text, std::size_t from = 0) {
    return run->PumpUntil([&] { return Received().find(text, from) != std::string::npos; }, 60);
  }
  // Once the door waits for it, as a caller's terminal sends it.
  void Types(const std::string& keys) {
    ASSERT_TRUE(run->WaitUntilAsleep()) << "the door never waited for the caller";
    ASSERT_EQ(write(line.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

class ExampleDoorsTest : public FolderTest {
 protected:
  ExampleDoorsTest() {
    EXPECT_EQ(mkdir((folder + "/door").c_str(), 0755), 0);
    EXPECT_EQ(mkdir((folder + "/elsewhere").c_str(), 0755), 0);
    secretPath = WriteFile("elsewhere/PASSWORDS", kSecret + "\n");
  }

  std::string DoorFile(const Door& door) const { return folder + "/door/" + door.sharedFile; }

  std::unique_ptr<Caller> Start(const Door& door, int node = 1) {
    auto caller = std::make_unique<Caller>();
    EXPECT_TRUE(caller->line.Open());
    const std::string dropFile = "node" + std::to_string(node) + "/DOOR.SYS";
    WriteFile(dropFile, DoorSysText("GR"));
    ProgramLaunch launch = DoorLaunch(folder + "/door", {"-N", std::to_string(node), folder + "/" + dropFile});
    launch.program = door.program;
    launch.environment = {"TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none", "TOCSINET_ROOM=none",
                          "TOCSINET_LOG=" + folder + "/run.log"};
    launch.input = launch.output = caller->line.slave;
    EXPECT_TRUE(caller->run->Start(launch));
    caller->line.CloseSlave();
    caller->stream = caller->run->Watch(caller->line.master);
    return caller;
  }

  std::string secretPath;
};

// What a neighbour plants under the shared file's name.
struct Plant {
  const char* what;
  std::function<int(const std::string& at, const std::string& secret)> make;
};
const Plant kPlants[] = {
    {"a FIFO", [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0666); }},
    {"a link to /dev/zero", [](const std::string& at, const std::string&) { return symlink("/dev/zero", at.c_str()); }},
    {"a link to a secret", [](const std::string& at, const std::string& secret) { return symlink(secret.c_str(), at.c_str()); }},
    {"a hard link to a secret", [](const std::string& at, const std::string& secret) { return link(secret.c_str(), at.c_str()); }},
    {"a folder", [](const std::string& at, const std::string&) { return mkdir(at.c_str(), 0755); }},
};

TEST_F(ExampleDoorsTest, TheWallRefusesWhatIsPlantedInItsPlace) {
  for (const Plant& plant : kPlants) {
    SCOPED_TRACE(plant.what);
    ASSERT_EQ(plant.make(DoorFile(kWall), secretPath), 0);
    std::unique_ptr<Caller> caller = Start(kWall);
    ASSERT_TRUE(caller->Sees("The wall cannot be read just now.")) << caller->Received();
    ASSERT_TRUE(caller->Sees("Back to the board")) << caller->Received();
    ASSERT_TRUE(caller->run->WaitForEnd(60)) << "the door hung";
    EXPECT_TRUE(caller->run->ExitedCleanly()) << caller->run->Status();
    EXPECT_EQ(caller->Received().find(kSecret), std::string::npos) << caller->Received();
    EXPECT_EQ(caller->Received().find("Add a line"), std::string::npos) << "a wall that cannot be read is not offered";
    EXPECT_NE(ReadFile("run.log").find("oneliners: ONELINER.DAT is not a regular file of its own"), std::string::npos)
        << ReadFile("run.log");
    EXPECT_EQ(ReadFile("elsewhere/PASSWORDS"), kSecret + "\n");
    RemoveFile("run.log");
    ASSERT_EQ(remove(DoorFile(kWall).c_str()), 0);
  }
}

TEST_F(ExampleDoorsTest, TheBoothRefusesWhatIsPlantedInItsPlace) {
  for (const Plant& plant : kPlants) {
    SCOPED_TRACE(plant.what);
    ASSERT_EQ(plant.make(DoorFile(kBooth), secretPath), 0);
    std::unique_ptr<Caller> caller = Start(kBooth);
    ASSERT_TRUE(caller->Sees("Your choice: ")) << caller->Received();
    caller->Types("r");
    ASSERT_TRUE(caller->Sees("The booth could not count the votes.")) << caller->Received();
    caller->Types(" ");
    caller->Types("v");
    ASSERT_TRUE(caller->Sees("Your vote (Y/N)? ")) << caller->Received();
    caller->Types("y");
    ASSERT_TRUE(caller->Sees("How sure, 1 to 5? ")) << caller->Received();
    caller->Types("3\r");
    ASSERT_TRUE(caller->Sees("The booth could not take your vote.")) << caller->Received();
    caller->Types(" ");
    caller->Types("q");
    ASSERT_TRUE(caller->Sees("Thanks for voting.")) << caller->Received();
    ASSERT_TRUE(caller->run->WaitForEnd(60)) << "the door hung";
    EXPECT_TRUE(caller->run->ExitedCleanly()) << caller->run->Status();
    EXPECT_EQ(caller->Received().find(kSecret), std::string::npos) << caller->Received();
    EXPECT_EQ(caller->Received().find("Your vote is in."), std::string::npos);
    EXPECT_NE(ReadFile("run.log").find("booth: BOOTH.DAT is not a regular file of its own"), std::string::npos)
        << ReadFile("run.log");
    EXPECT_EQ(ReadFile("elsewhere/PASSWORDS"), kSecret + "\n") << "the vote went into the secret";
    RemoveFile("run.log");
    ASSERT_EQ(remove(DoorFile(kBooth).c_str()), 0);
  }
}

// A wall that grew for years is read from its end: its last 15 lines are shown, none cut in
// half, however large the file (a sparse one of 8 GB, past what a 32-bit size holds).
TEST_F(ExampleDoorsTest, ALargeWallIsReadFromItsEnd) {
  std::string years;
  for (int n = 1; n <= 5000; ++n) years += "Someone: line " + std::to_string(n) + " of the years\n";
  const struct {
    const char* what;
    off64_t emptyBytes;  // made sparse, before the lines
  } cases[] = {{"5000 lines", 0}, {"8 GB, then the lines", off64_t{8} << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = open(DoorFile(kWall).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_LARGEFILE, 0664);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate64(fd, c.emptyBytes), 0);
    ASSERT_EQ(pwrite64(fd, years.data(), years.size(), c.emptyBytes), static_cast<ssize_t>(years.size()));
    close(fd);
    std::unique_ptr<Caller> caller = Start(kWall);
    ASSERT_TRUE(caller->Sees("(Y/N)? ")) << caller->Received();
    for (int n = 4986; n <= 5000; ++n) {
      EXPECT_NE(caller->Received().find("  Someone: line " + std::to_string(n) + " of the years\r\n"),
                std::string::npos)
          << n;
    }
    EXPECT_EQ(caller->Received().find("line 4985 "), std::string::npos) << caller->Received();
    caller->Types("n");
    ASSERT_TRUE(caller->Sees("Back to the board")) << caller->Received();
    ASSERT_TRUE(caller->run->WaitForEnd(60));
  }
}

// Another node that keeps its lock: the door waits a few seconds at most and says so, and
// the BBS's SIGTERM or the caller's hang-up ends it in the middle of the wait.
TEST_F(ExampleDoorsTest, ALockKeptByAnotherNodeIsWaitedForBoundedAndEndable) {
  enum class End { Waits, Sigterm, HangUp };
  const struct {
    const char* what;
    const Door& door;
    End end;
  } cases[] = {
      {"the wall waits", kWall, End::Waits},     {"the booth waits", kBooth, End::Waits},
      {"SIGTERM, wall", kWall, End::Sigterm},   {"SIGTERM, booth", kBooth, End::Sigterm},
      {"hang-up, wall", kWall, End::HangUp},    {"hang-up, booth", kBooth, End::HangUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = DoorFile(c.door);
    const int held = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::unique_ptr<Caller> caller = Start(c.door);
    if (&c.door == &kBooth) {
      ASSERT_TRUE(caller->Sees("Your choice: ")) << caller->Received();
      caller->Types("r");
    }
    const std::string busy = &c.door == &kWall ? "The wall is busy just now" : "The booth is busy just now";
    if (c.end == End::Waits) {
      ASSERT_TRUE(caller->Sees(busy)) << caller->Received();
      if (&c.door == &kBooth) {
        caller->Types(" ");
        caller->Types("q");
      }
      ASSERT_TRUE(caller->run->WaitForEnd(60)) << "the door hung";
      EXPECT_TRUE(caller->run->ExitedCleanly()) << caller->run->Status();
    } else {
      ASSERT_TRUE(caller->run->WaitUntilAsleep()) << caller->Received();
      if (c.end == End::Sigterm) {
        ASSERT_EQ(kill(caller->run->Pid(), SIGTERM), 0);
      } else {
        caller->run->Unwatch(caller->stream);
        caller->line.CloseMaster();
      }
      ASSERT_TRUE(caller->run->WaitForEnd(60)) << "the door went on waiting";
    }
    close(held);
    ASSERT_EQ(remove(path.c_str()), 0);
  }
}

// Each caller is taken up to the last key of their line or vote; then all sixteen send it
// at once.
TEST_F(ExampleDoorsTest, SixteenNodesAtOnceLoseNothing) {
  for (const Door* door : {&kWall, &kBooth}) {
    SCOPED_TRACE(door->name);
    std::vector<std::unique_ptr<Caller>> callers;
    for (int node = 1; node <= 16; ++node) {
      callers.push_back(Start(*door, node));
      Caller& caller = *callers.back();
      if (door == &kWall) {
        ASSERT_TRUE(caller.Sees("(Y/N)? ")) << caller.Received();
        caller.Types("y");
        ASSERT_TRUE(caller.Sees("Your line: ")) << caller.Received();
        caller.Types("line from node " + std::to_string(node));
      } else {
        ASSERT_TRUE(caller.Sees("Your choice: ")) << caller.Received();
        caller.Types("v");
        ASSERT_TRUE(caller.Sees("(Y/N)? ")) << caller.Received();
        caller.Types(node % 2 == 0 ? "y" : "n");
        ASSERT_TRUE(caller.Sees("How sure, 1 to 5? ")) << caller.Received();
        caller.Types(std::to_string(node % 5 + 1));
      }
    }
    for (auto& caller : callers) caller->Types("\r");
    for (auto& caller : callers) {
      if (door == &kWall) {
        ASSERT_TRUE(caller->Sees("Back to the board")) << caller->Received();
      } else {
        ASSERT_TRUE(caller->Sees("Your vote is in.")) << caller->Received();
        caller->Types(" ");
        caller->Types("q");
      }
      ASSERT_TRUE(caller->run->WaitForEnd(60));
      EXPECT_TRUE(caller->run->ExitedCleanly()) << caller->run->Status();
    }
    const std::string kept = ReadWholeFile(DoorFile(*door));
    if (door == &kWall) {
      for (int node = 1; node <= 16; ++node) {
        EXPECT_NE(kept.find(": line from node " + std::to_string(node) + "\n"), std::string::npos) << kept;
      }
      EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 16) << kept;
    } else {
      EXPECT_EQ(kept.size(), 16u * 3) << kept;
      EXPECT_EQ(std::count(kept.begin(), kept.end(), 'Y'), 8) << kept;
      EXPECT_EQ(std::count(kept.begin(), kept.end(), 'N'), 8) << kept;
      for (int node = 1; node <= 16; ++node) {
        const std::string vote = std::string(node % 2 == 0 ? "Y" : "N") + std::to_string(node % 5 + 1) + "\n";
        EXPECT_NE(kept.find(vote), std::string::npos) << node << ": " << kept;
      }
    }
  }
}

}  // namespace
