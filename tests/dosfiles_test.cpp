// DOS names and text files on the host's file system, through the test machine's current
// folder and environment.
#include "platform/dosfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/kit_test.h"

using namespace tocsinet;

class DosFilesTest : public KitTest {
 protected:
  std::vector<std::string> Lines(const std::string& name) {
    DosTextFile file;
    EXPECT_TRUE(OpenDosText(file, name)) << name;
    std::vector<std::string> lines;
    std::string line;
    while (ReadDosLine(file, line)) lines.push_back(line);
    EXPECT_TRUE(AtDosTextEnd(file));
    EXPECT_FALSE(ReadDosLine(file, line));
    return lines;
  }
  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + sub)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DosFilesTest, NamesResolveInAnyCaseFolderByFolder) {
  WriteFile("Home/BBS/node1/door.sys", "x");
  machine.env["TOCSINET_DRIVE_C"] = folder + "/Home";
  machine.env["TOCSINET_DRIVE_E"] = "";
  struct Case {
    std::string dosName, hostPath;
  } cases[] = {
      {"HOME\\BBS\\NODE1\\DOOR.SYS", folder + "/Home/BBS/node1/door.sys"},
      {"home/bbs/node1/door.sys", folder + "/Home/BBS/node1/door.sys"},
      {folder + "/HOME/bbs/Node1/Door.Sys", folder + "/Home/BBS/node1/door.sys"},
      {"C:\\BBS\\NODE1\\DOOR.SYS", folder + "/Home/BBS/node1/door.sys"},
      {"c:bbs\\node1\\door.sys", folder + "/Home/BBS/node1/door.sys"},
      {"HOME\\BBS\\NEW.CFG", folder + "/Home/BBS/NEW.CFG"},      // a new name keeps its spelling
      {"HOME\\NOSUCH\\X.TXT", folder + "/Home/NOSUCH/X.TXT"},   // as given from the first missing part on
      {"HOME\\.\\BBS\\..\\BBS\\NODE1", folder + "/Home/./BBS/../BBS/node1"},
      {"D:\\BBS\\DOOR.SYS", ""},  // an unmapped drive holds no files
      {"E:\\BBS\\DOOR.SYS", ""},  // nor does one mapped to nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDosName(c.dosName), c.hostPath) << c.dosName;
  long long size = -1;
  EXPECT_TRUE(DosFileSize("C:\\BBS\\NODE1\\DOOR.SYS", size));
  EXPECT_EQ(size, 1);
  EXPECT_FALSE(DosFileSize("C:\\BBS\\NODE1", size));  // a folder is not a file
  EXPECT_FALSE(DosFileSize("D:\\BBS\\NODE1\\DOOR.SYS", size));
}

TEST_F(DosFilesTest, TextLinesEndWithCrLfLfOrCrAndByte26EndsTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"no end on the last line", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\n\r\r\n", {"", "", "", ""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"byte 26", "one\r\ntwo\x1Athree\r\n", {"one", "two"}},
      {"byte 26 first", "\x1A" "one\r\n", {}},
      {"empty", "", {}},
      {"blanks kept", "  padded  \r\n", {"  padded  "}},
      {"NUL and high bytes", std::string("a\0b\xFF\r\n", 6), {std::string("a\0b\xFF", 4)}},
      // The file is read in blocks of 64 KiB: a line, a CR LF pair and byte 26 split by a
      // block's end are still one line, one line end and the end.
      {"CR LF across a block's end", std::string(65535, 'a') + "\r\nb", {std::string(65535, 'a'), "b"}},
      {"a line over many blocks", std::string(300000, 'z') + "\n\n", {std::string(300000, 'z'), ""}},
      {"byte 26 in a later block", std::string(70000, 'q') + "\r\x1A" "gone", {std::string(70000, 'q')}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "t" + std::to_string(++n) + ".txt";
    WriteFile(name, c.bytes);
    EXPECT_EQ(Lines(name), c.lines) << c.name;
  }
  DosTextFile file;
  EXPECT_FALSE(OpenDosText(file, "NOSUCH.TXT"));

  // Of a line longer than a reader needs, only the first bytes are kept; the next line
  // starts where it should.
  WriteFile("long.txt", std::string(200000, 'L') + "\r\nnext\r\n");
  ASSERT_TRUE(OpenDosText(file, "long.txt"));
  std::string line;
  ASSERT_TRUE(ReadDosLine(file, line, 5));
  EXPECT_EQ(line, "LLLLL");
  ASSERT_TRUE(ReadDosLine(file, line, 5));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(ReadDosLine(file, line));
  EXPECT_FALSE(file.failed);
}

TEST_F(DosFilesTest, ReadDosBytesTakesByte26AsDataAndStopsAtTheLimit) {
  WriteFile("rec.dat", std::string("ab\x1A" "cd", 5));
  std::string bytes;
  EXPECT_TRUE(ReadDosBytes("REC.DAT", 4, bytes));
  EXPECT_EQ(bytes, std::string("ab\x1A" "c", 4));
  EXPECT_TRUE(ReadDosBytes("rec.dat", 100, bytes));
  EXPECT_EQ(bytes.size(), 5u);
  EXPECT_FALSE(ReadDosBytes("MISSING.DAT", 4, bytes));
}

// A FIFO or a folder in a file's place is refused at once: opening a FIFO for reading
// would wait for a writer that never comes.
TEST_F(DosFilesTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo((folder + "/PIPE.TXT").c_str(), 0600), 0);
  WriteFile("DIR.TXT/inside", "x");
  std::string bytes;
  DosTextFile file;
  for (const std::string name : {"PIPE.TXT", "DIR.TXT"}) {
    EXPECT_FALSE(ReadDosBytes(name, 10, bytes)) << name;
    EXPECT_FALSE(OpenDosText(file, name)) << name;
  }
}

// Rewriting a sysop's file keeps what the sysop set up around it: its permissions, and a
// link to a file kept elsewhere.
TEST_F(DosFilesTest, ARewrittenFileKeepsItsModeAndItsLink) {
  WriteFile("shared/real.cfg", "old\r\n");
  chmod((folder + "/shared/real.cfg").c_str(), 0640);
  ASSERT_EQ(symlink((folder + "/shared/real.cfg").c_str(), (folder + "/TOCSINET.CFG").c_str()), 0);
  EXPECT_TRUE(WriteDosFile("TOCSINET.CFG", "new\r\n"));
  struct stat link;
  ASSERT_EQ(lstat((folder + "/TOCSINET.CFG").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile("shared/real.cfg"), "new\r\n");
  struct stat real;
  ASSERT_EQ(stat((folder + "/shared/real.cfg").c_str(), &real), 0);
  EXPECT_EQ(real.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/shared"), {}), 1);  // no leftovers
}

TEST_F(DosFilesTest, ANewFileGetsItsNameAsWrittenAndAnOldOneInAnotherCaseIsReplaced) {
  EXPECT_TRUE(WriteDosFile("TOCSINET.CFG", "first\r\n"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"TOCSINET.CFG"});
  EXPECT_TRUE(WriteDosFile("tocsinet.cfg", "second\r\n"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"TOCSINET.CFG"});
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), "second\r\n");

  WriteFile("alert.lst", "old\r\n");
  EXPECT_TRUE(WriteDosFile("ALERT.LST", "new\r\n"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"TOCSINET.CFG", "alert.lst"}));
  EXPECT_EQ(ReadFile("alert.lst"), "new\r\n");

  EXPECT_FALSE(WriteDosFile("SUB\\NEW.TXT", "x"));  // no folder is made on the way
  EXPECT_FALSE(WriteDosFile("Q:\\NEW.TXT", "x"));  // unmapped drive

  EXPECT_TRUE(DosDeleteFile("Alert.Lst"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"TOCSINET.CFG"});
  EXPECT_FALSE(DosDeleteFile("ALERT.LST"));
}

TEST(UpperAscii, OnlyTheLettersAToZChange) {
  EXPECT_EQ(UpperAscii("c:\\bbs\\door.sys"), "C:\\BBS\\DOOR.SYS");
  EXPECT_EQ(UpperAscii("j\x81rgen \xE1 {z}"), "J\x81RGEN \xE1 {Z}");
  EXPECT_EQ(UpperAscii(""), "");
}

// The door's text files go through a small table of handles: a handle that is not open (never
// given, closed, or out of range) reads as an ended, failed file and reaches no other file,
// and a full table refuses a ninth file until one is closed.
TEST_F(DosFilesTest, TextFileHandlesReachOnlyTheirOwnFile) {
  WriteFile("LIST.TXT", "one\r\ntwo\nthree");
  const int list = OpenTextFile("list.txt");
  ASSERT_GE(list, 0);
  std::string line;
  EXPECT_TRUE(ReadTextLine(list, line, 2));
  EXPECT_EQ(line, "on") << "only keep bytes of a longer line";
  EXPECT_EQ(ReadTextByte(list), 't');
  EXPECT_TRUE(ReadTextLine(list, line));
  EXPECT_EQ(line, "wo");
  EXPECT_TRUE(ReadTextLine(list, line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(ReadTextLine(list, line));
  EXPECT_FALSE(TextFileFailed(list));
  CloseTextFile(list);

  for (int stale : {list, -1, 8, 1000}) {
    EXPECT_FALSE(ReadTextLine(stale, line)) << stale;
    EXPECT_EQ(line, "") << stale;
    EXPECT_EQ(ReadTextByte(stale), -1) << stale;
    EXPECT_TRUE(TextFileFailed(stale)) << stale;
    CloseTextFile(stale);
  }
  EXPECT_EQ(OpenTextFile("MISSING.TXT"), -1);

  std::vector<int> open;
  for (int i = 0; i < 8; ++i) open.push_back(OpenTextFile("LIST.TXT"));
  for (int handle : open) EXPECT_GE(handle, 0);
  EXPECT_EQ(OpenTextFile("LIST.TXT"), -1) << "a ninth file at once";
  CloseTextFile(open[3]);
  EXPECT_EQ(OpenTextFile("LIST.TXT"), open[3]);
  for (int handle : open) CloseTextFile(handle);
}
