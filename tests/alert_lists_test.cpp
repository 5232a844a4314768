// The files the alert program decides from: the present test and the four readers.
#include "alert/lists/lists.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "alert/alert_state.h"
#include "tests/support/alert_test.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

class AlertListsTest : public AlertKitTest {
 protected:
  AlertListsTest() {
    gAlert.bbsDir = folder + "/bbs";
  }

  std::string Dorinfo(const std::string& first, const std::string& last) {
    return CrLfLines({"MY BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", " 0", first, last,
                      "Springfield, IL", "1", "100", "60"});
  }
};

TEST_F(AlertListsTest, PresentMeansHoldingText) {
  WriteFile("FULL.LST", "x");
  WriteFile("EMPTY.LST", "");
  WriteFile("EOF.LST", "\x1A");
  WriteFile("EOFS.LST", "\x1A\x1A\x1A");
  WriteFile("HIDDEN.LST", "\x1A" "after");
  WriteFile("TEXTEOF.LST", "a\x1A");
  mkdir((folder + "/FOLDER.LST").c_str(), 0755);

  EXPECT_TRUE(FilePresent("FULL.LST"));
  EXPECT_TRUE(FilePresent("full.lst"));  // DOS names are found in any case
  EXPECT_TRUE(FilePresent("TEXTEOF.LST"));
  EXPECT_TRUE(FileExists("FULL.LST"));

  // Empty, or nothing but end-of-file bytes: absent and deleted.
  EXPECT_FALSE(FilePresent("EMPTY.LST"));
  EXPECT_FALSE(FileExists("EMPTY.LST"));
  EXPECT_FALSE(FilePresent("EOF.LST"));
  EXPECT_FALSE(FileExists("EOF.LST"));
  EXPECT_FALSE(FilePresent("EOFS.LST"));
  EXPECT_FALSE(FileExists("EOFS.LST"));

  // No text before the end-of-file byte but bytes after it: absent, and kept.
  EXPECT_FALSE(FilePresent("HIDDEN.LST"));
  EXPECT_EQ(ReadFile("HIDDEN.LST"), "\x1A" "after");

  // A folder is not a file and is left alone.
  EXPECT_FALSE(FilePresent("FOLDER.LST"));
  EXPECT_TRUE(FileExists("FOLDER.LST"));
}

TEST_F(AlertListsTest, MissingFileIsNeverCreatedEvenInAReadOnlyFolder) {
  EXPECT_FALSE(FilePresent("ALERT.LST"));
  EXPECT_FALSE(FileExists("ALERT.LST"));
  EXPECT_FALSE(FilePresent("NOSUCH\\ALERT.LST"));
  EXPECT_FALSE(FileExists("NOSUCH"));
  chmod(folder.c_str(), 0555);
  EXPECT_FALSE(FilePresent("LAMER.LST"));
  chmod(folder.c_str(), 0755);
  EXPECT_FALSE(FileExists("LAMER.LST"));
}

TEST_F(AlertListsTest, BbsCallerNameRules) {
  struct Case {
    std::string first, last, alertName;
  } cases[] = {
      {"john", "smith", "JOHN SMITH"},
      {"John", "", "JOHN"},
      {"John", " ", "JOHN"},            // one blank: the first name alone
      {"John", "  ", "JOHN   "},        // two blanks: one blank and the two blanks
      {"jean-luc", "o'neil", "JEAN-LUC O'NEIL"},
      {"\x81" "ber", "caf\x82", "\x81" "BER CAF\x82"},  // letters above 127 keep their case
  };
  for (const Case& c : cases) {
    WriteFile("bbs/DORINFO1.DEF", Dorinfo(c.first, c.last));
    ASSERT_EQ(ReadBbsCaller(), kFileRead) << c.first;
    EXPECT_EQ(gAlert.bbsCaller.alertName, c.alertName) << "[" << c.first << "][" << c.last << "]";
    EXPECT_EQ(gAlert.bbsCaller.location, "Springfield, IL");
    EXPECT_EQ(gAlert.bbsCaller.securityLevel, "100");
  }
}

TEST_F(AlertListsTest, BbsCallerFromAFolderWithATrailingSeparatorOrDosNames) {
  WriteFile("bbs/dorinfo1.def", Dorinfo("Mary", "Jones"));
  gAlert.bbsDir = folder + "/BBS/";
  ASSERT_EQ(ReadBbsCaller(), kFileRead);
  EXPECT_EQ(gAlert.bbsCaller.alertName, "MARY JONES");
  machine.env["TOCSINET_DRIVE_C"] = folder;
  gAlert.bbsDir = "C:\\BBS";
  ASSERT_EQ(ReadBbsCaller(), kFileRead);
  EXPECT_EQ(BbsFileName("DORINFO1.DEF"), "C:\\BBS\\DORINFO1.DEF");
}

TEST_F(AlertListsTest, BbsCallerTooShortOrMissing) {
  EXPECT_EQ(ReadBbsCaller(), kFileUnreadable);
  WriteFile("bbs/DORINFO1.DEF", CrLfLines({"1", "2", "3", "4", "5", "6", "john", "smith", "here", "1"}));
  EXPECT_EQ(ReadBbsCaller(), kFileTooShort);
  // Eleven lines, the last without its line end, are enough.
  WriteFile("bbs/DORINFO1.DEF", CrLfLines({"1", "2", "3", "4", "5", "6", "john", "smith", "here", "1"}) + "5");
  EXPECT_EQ(ReadBbsCaller(), kFileRead);
  EXPECT_EQ(gAlert.bbsCaller.securityLevel, "5");
}

TEST_F(AlertListsTest, AlertListByItems) {
  struct Case {
    std::string list, name;
    int16_t answer;
  } cases[] = {
      {"john smith, mary jones\r\n", "JOHN SMITH", kAnswerYes},
      {"john smith, mary jones\r\n", "MARY JONES", kAnswerYes},
      {"john smith, mary jones\r\n", "SMITH", kAnswerNo},
      {"john smith \r\n", "JOHN SMITH", kAnswerYes},            // blanks around an item drop
      {"   john smith   ,x\r\n", "JOHN SMITH", kAnswerYes},
      {"\"smith, john\"\r\n", "SMITH, JOHN", kAnswerYes},       // quoted: comma kept
      {"\"smith, john\"\r\n", "SMITH", kAnswerNo},
      {"\" john \"\r\n", " JOHN ", kAnswerYes},                 // quoted: blanks kept
      {"\" john \"\r\n", "JOHN", kAnswerNo},
      {"\"unclosed, item\r\nbob\r\n", "UNCLOSED, ITEM", kAnswerYes},
      {"\"a\" junk, bob\r\n", "BOB", kAnswerYes},
      {"a\r\nb\nc\rd", "D", kAnswerYes},                        // every line end separates
      {"all\r\n", "ANYONE", kAnswerYes},
      {"someone, aLL\r\n", "ANYONE", kAnswerYes},
      {"allen\r\n", "ANYONE", kAnswerNo},
      {"x\r\n\r\ny\r\n", "", kAnswerYes},                       // an empty line is an empty item
      {"x,y\r\n", "", kAnswerNo},
      {"x,,y\r\n", "", kAnswerYes},
      {"bob\x1A" "john smith\r\n", "JOHN SMITH", kAnswerNo},    // byte 26 ends the list
      {"x,", "", kAnswerYes},                                   // a final comma: one empty item
      {"john smithh, john smit\r\n", "JOHN SMITH", kAnswerNo},  // longer or shorter is no match
      {"\"john smith and more\", x\r\n", "JOHN SMITH", kAnswerNo},
      {"john smith" + std::string(100000, ' ') + ",x\r\n", "JOHN SMITH", kAnswerYes},
      {std::string(100000, ' ') + "john smith\r\n", "JOHN SMITH", kAnswerYes},
      {"john" + std::string(100000, ' ') + "smith\r\n", "JOHN SMITH", kAnswerNo},
  };
  for (const Case& c : cases) {
    WriteFile("ALERT.LST", c.list);
    EXPECT_EQ(CallerInList("ALERT.LST", kListByItems, c.name), c.answer) << c.list << " / " << c.name;
  }
}

TEST_F(AlertListsTest, LamerListByWholeLines) {
  struct Case {
    std::string list, name;
    int16_t answer;
  } cases[] = {
      {"john smith\r\n", "JOHN SMITH", kAnswerYes},
      {"john smith \r\n", "JOHN SMITH", kAnswerNo},             // the blank is part of the line
      {"john smith, mary jones\r\n", "JOHN SMITH", kAnswerNo},
      {"john smith, mary jones\r\n", "JOHN SMITH, MARY JONES", kAnswerYes},
      {"\"john smith\"\r\n", "JOHN SMITH", kAnswerNo},
      {"bob\r\nAll\r\n", "ANYONE", kAnswerYes},
      {"bob\nmary jones", "MARY JONES", kAnswerYes},
      {"john smith" + std::string(100000, 'x') + "\r\nbob\r\n", "JOHN SMITH", kAnswerNo},
  };
  for (const Case& c : cases) {
    WriteFile("LAMER.LST", c.list);
    EXPECT_EQ(CallerInList("LAMER.LST", kListByLines, c.name), c.answer) << c.list << " / " << c.name;
  }
  EXPECT_EQ(CallerInList("NOSUCH.LST", kListByLines, "X"), kAnswerUnreadable);
}

// Lists of any size are read whole, as they come, in a block's memory and the little one
// entry can need: a caller listed after the first tens of megabytes is still found.
TEST_F(AlertListsTest, ListsOfAnySizeAreReadWholeInLittleMemory) {
  // Written a piece at a time, so that the test itself never holds a list.
  auto writeList = [&](const std::string& name, const std::string& head, const std::string& piece,
                       std::size_t size, const std::string& tail) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << head;
    std::string pieces;
    while (pieces.size() < (1u << 20)) pieces += piece;
    for (std::size_t written = head.size(); written < size; written += pieces.size()) out << pieces;
    out << tail;
  };
  constexpr std::size_t kBig = 48u << 20;
  writeList("ALERT.LST", "", "someone else, \"another one\", ", kBig, "john smith\r\n");
  writeList("LAMER.LST", std::string(1u << 20, 'x') + "\r\n", "someone else\r\n", kBig, "john smith\r\n");

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(CallerInList("ALERT.LST", kListByItems, "JOHN SMITH"), kAnswerYes);
  EXPECT_EQ(CallerInList("LAMER.LST", kListByLines, "JOHN SMITH"), kAnswerYes);
  EXPECT_EQ(CallerInList("ALERT.LST", kListByItems, "MARY JONES"), kAnswerNo);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // Reading 48 MB twice raises the peak by a few blocks at most (ru_maxrss is in kilobytes).
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024) << "a list was held in memory";
}

TEST_F(AlertListsTest, UnreadableListAndPageStatusAreReported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  WriteFile("ALERT.LST", "john\r\n");
  chmod((folder + "/ALERT.LST").c_str(), 0);
  EXPECT_TRUE(FilePresent("ALERT.LST"));
  EXPECT_EQ(CallerInList("ALERT.LST", kListByItems, "JOHN"), kAnswerUnreadable);
  WriteFile("bbs/PAGESTAT.RA", "1\r\n");
  chmod((folder + "/bbs/PAGESTAT.RA").c_str(), 0);
  EXPECT_EQ(ReadPageOff(), kAnswerUnreadable);
}

TEST_F(AlertListsTest, PageStatus) {
  struct Case {
    std::string contents;
    int16_t pageOff;
  } cases[] = {
      {"1\r\n", kAnswerYes}, {"2\r\n", kAnswerYes}, {"2", kAnswerYes},     {"0\r\n", kAnswerNo},
      {"3\r\n", kAnswerNo},  {"1 \r\n", kAnswerNo}, {" 1\r\n", kAnswerNo}, {"12\r\n", kAnswerNo},
      {"\r\n1\r\n", kAnswerNo},
  };
  for (const Case& c : cases) {
    WriteFile("bbs/PAGESTAT.RA", c.contents);
    EXPECT_EQ(ReadPageOff(), c.pageOff) << "[" << c.contents << "]";
  }
  EXPECT_EQ(ReadPageOff(), kAnswerNo);  // left by the last case
  WriteFile("bbs/PAGESTAT.RA", "");
  EXPECT_EQ(ReadPageOff(), kAnswerNo);
  EXPECT_FALSE(FileExists("bbs/PAGESTAT.RA"));
  EXPECT_EQ(ReadPageOff(), kAnswerNo);  // missing
  EXPECT_FALSE(FileExists("bbs/PAGESTAT.RA"));
}

}  // namespace
