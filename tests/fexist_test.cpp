// The file-exists test on real files through the DOS name mapping.
#include "lowlevel/fexist/fexist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "tests/support/kit_test.h"

using namespace tocsinet;

class FexistTest : public KitTest {};

TEST_F(FexistTest, AnswersForFilesFoldersAndPatterns) {
  WriteFile("door.sys", "x");
  WriteFile(".hidden", "x");
  WriteFile("sub/inner.txt", "x");
  struct Case {
    std::string name;
    int16_t expected;
  } cases[] = {
      {"DOOR.SYS", 1},       {"door.sys", 1},       {".HIDDEN", 1},         {"SUB", 0},
      {"SUB\\INNER.TXT", 1}, {"sub/INNER.TXT", 1},  {"D*.SYS", 1},          {"DOO?.SYS", 1},
      {"X*.SYS", 0},         {"SUB\\*.TXT", 1},     {"NOSUCH\\DOOR.SYS", 0}, {"", 0},
      {"Q:\\DOOR.SYS", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FEXIST(c.name), c.expected) << c.name;
}

TEST_F(FexistTest, DriveLettersMapThroughTheSetting) {
  WriteFile("bbs/DOOR.SYS", "x");
  machine.env["TOCSINET_DRIVE_C"] = folder;
  EXPECT_EQ(FEXIST("C:\\BBS\\DOOR.SYS"), 1);
  EXPECT_EQ(FEXIST("c:/bbs/door.sys"), 1);
  EXPECT_EQ(FEXIST("D:\\BBS\\DOOR.SYS"), 0);
}

// DOS searched at most 64 characters; node folders on a Linux BBS run deeper, so the limit
// is the host's path length and an existing drop file is never called missing for it.
TEST_F(FexistTest, LongNamesAreTestedUpToTheHostsPathLimit) {
  std::string name64 = std::string(60, 'a') + ".txt";
  std::string name65 = "b" + name64;
  std::string deep = "node1/" + std::string(40, 'd') + "/" + std::string(40, 'e') + "/DOOR.SYS";
  WriteFile(name64, "x");
  WriteFile(name65, "x");
  WriteFile(deep, "x");
  ASSERT_EQ(name64.size(), 64u);
  EXPECT_EQ(FEXIST(name64), 1);
  EXPECT_EQ(FEXIST(name65), 1);
  EXPECT_EQ(FEXIST(folder + "/" + deep), 1);
  // Past the host's limit nothing is searched.
  EXPECT_EQ(FEXIST(std::string(PATH_MAX, 'x')), 0);
}

// Only regular files count; a FIFO, a folder or a dangling link named like the drop file
// answers 0 at once and never holds the test up.
TEST_F(FexistTest, OnlyRegularFilesCountAndNothingBlocks) {
  WriteFile("folder.sys/inner", "x");
  WriteFile("target.txt", "x");
  mkfifo((folder + "/DOOR.SYS").c_str(), 0600);
  ASSERT_EQ(symlink((folder + "/target.txt").c_str(), (folder + "/LINK.SYS").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/missing.txt").c_str(), (folder + "/DANGLE.SYS").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/loop.b").c_str(), (folder + "/loop.a").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/loop.a").c_str(), (folder + "/loop.b").c_str()), 0);
  struct Case {
    std::string name;
    int16_t expected;
  } cases[] = {
      {"DOOR.SYS", 0},     {"DOOR.*", 0},        {"FOLDER.SYS", 0},    {"FOLDER.*", 0},
      {"LINK.SYS", 1},     {"DANGLE.SYS", 0},    {"D*.SYS", 0},        {"*.SYS", 1},
      {"TARGET.TXT", 1},   {"FOLDER.SYS\\", 0},  {"TARGET.TXT\\X", 0}, {"\\", 0},
      {"C:", 0},           {"*", 1},             {"LOOP.A", 0},        {"LOOP.*", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FEXIST(c.name), c.expected) << c.name;
}

TEST_F(FexistTest, WildcardsInTheLastPartOnly) {
  WriteFile("README", "x");
  WriteFile("bbs/door32.sys", "x");
  WriteFile(".hidden", "x");
  struct Case {
    std::string name;
    int16_t expected;
  } cases[] = {
      {"*.*", 1},           {"READ*.*", 1},       {"README.*", 1},      {"README.?", 0},
      {"??????", 1},        {"?????", 0},         {"*E", 1},            {"R*M*E", 1},
      {"BBS\\DOOR??.SYS", 1}, {"BBS\\DOOR?.SYS", 0}, {"B*\\DOOR32.SYS", 0}, {"BBS\\*", 1},
      {".H*", 1},           {"*.HIDDEN", 1},      {"BBS\\*.DAT", 0},    {"NOSUCH\\*.*", 0},
      {std::string(30, '*') + "X", 0},             // many stars, no match, answered quickly
  };
  for (const Case& c : cases) EXPECT_EQ(FEXIST(c.name), c.expected) << c.name;
}

TEST_F(FexistTest, ANameWithANulByteIsNeverFound) {
  WriteFile("door.sys", "x");
  EXPECT_EQ(FEXIST(std::string("DOOR.SYS\0X", 10)), 0);
  EXPECT_EQ(FEXIST(std::string("\0", 1)), 0);
}
