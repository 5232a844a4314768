// The file-exists test on real files through the DOS name mapping.
#include "lowlevel/fexist/fexist.h"

#include <sys/stat.h>

#include "tests/support/kit_test.h"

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

TEST_F(FexistTest, NamesOfSixtyFourCharactersAreTestedAndLongerOnesAreNot) {
  // folder + "/" + name: pad a relative name to exactly 64 and 65 characters.
  std::string name64(60, 'a');
  name64 += ".txt";
  std::string name65 = "b" + name64;
  WriteFile(name64, "x");
  WriteFile(name65, "x");
  ASSERT_EQ(name64.size(), 64u);
  EXPECT_EQ(FEXIST(name64), 1);
  EXPECT_EQ(FEXIST(name65), 0);
}
