// On the real binary: while the configuration question waits at the console, a link is
// planted where TOCSINET.CFG goes (anyone who can write the door's folder can). The door's
// answer is "Cannot Write TOCSINET.CFG!", and what the link points at is left exactly as it
// was: another user's file in a folder only that user may enter, a FIFO, or nothing at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/alert_texts.h"
#include "tests/support/case_name.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/socket_door.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uid_t kOtherUser = 65534;

enum class Target { OtherUsersFile, Fifo, Nothing };

struct PlantCase {
  const char* name;
  Target target;
};

void PrintTo(const PlantCase& c, std::ostream* out) { *out << c.name; }

const PlantCase kPlants[] = {
    {"a link to another user's file", Target::OtherUsersFile},
    {"a link to a FIFO", Target::Fifo},
    {"a dangling link", Target::Nothing},
};

class PlantedLinkTest : public FolderTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLinkTest, TheDoorRefusesAndChangesNothing) {
  const PlantCase& c = GetParam();
  if (c.target == Target::OtherUsersFile && geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  WriteFile("DOOR.SYS", DoorSysText());
  const std::string target = folder + "/elsewhere/target";
  std::filesystem::create_directories(folder + "/elsewhere");
  if (c.target == Target::OtherUsersFile) {
    WriteFile("elsewhere/target", "another user's own\n");
    chmod(target.c_str(), 0600);
    EXPECT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    chmod((folder + "/elsewhere").c_str(), 0700);
    EXPECT_EQ(chown((folder + "/elsewhere").c_str(), kOtherUser, kOtherUser), 0);
  } else if (c.target == Target::Fifo) {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  }

  SocketDoor door;
  ASSERT_TRUE(door.Start(folder));
  ASSERT_TRUE(door.WaitForCaller("--> ")) << door.CallerReceived();

  // Planted while the question waits, then answered at the console.
  ASSERT_EQ(symlink(target.c_str(), (folder + "/TOCSINET.CFG").c_str()), 0);
  ASSERT_EQ(write(door.console.master, "beep\r", 5), 5);
  ASSERT_TRUE(door.run.WaitForEnd(30)) << door.CallerReceived();
  EXPECT_TRUE(door.run.ExitedCleanly()) << door.run.Status();
  EXPECT_NE(CallerText(door.CallerReceived()).find("Cannot Write TOCSINET.CFG!"), std::string::npos)
      << CallerText(door.CallerReceived());

  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/TOCSINET.CFG")) << "the link was replaced";
  struct stat st {};
  switch (c.target) {
    case Target::OtherUsersFile:
      EXPECT_EQ(ReadWholeFile(target), "another user's own\n");
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOtherUser);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      break;
    case Target::Fifo:
      ASSERT_EQ(lstat(target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
      break;
    case Target::Nothing:
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << "a file was made";
      break;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/elsewhere"), {}),
            c.target == Target::Nothing ? 0 : 1)
      << "something was left beside the target";
}

INSTANTIATE_TEST_SUITE_P(EachPlant, PlantedLinkTest, ::testing::ValuesIn(kPlants), CaseName);

}  // namespace
