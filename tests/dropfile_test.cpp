// The drop-file reader on the test machine: each layout from a fixture, the order of the
// name tests, the error exit and its bad inputs, the local-mode defaults, the name casing,
// and DOOR32.SYS with a real socket.
#include "doorkit/dropfile/dropfile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/descriptors.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name);
}

// The fields a layout fills, for comparing whole records.
struct Fields {
  DropFileType type;
  std::string callerName, location, speedText, comPort, minutesLeft, securityLevel, node, alias, bbsName,
      graphics;
};

Fields FieldsOf(const SessionInfo& s) {
  return {s.dropFileType, s.callerName, s.location,      s.speedText, s.comPort, s.minutesLeft,
          s.securityLevel, s.node,      s.alias,         s.bbsName,   s.graphics};
}

std::string Describe(const Fields& f) {
  std::ostringstream out;
  out << "type " << f.type << " name [" << f.callerName << "] location [" << f.location << "] speed ["
      << f.speedText << "] port [" << f.comPort << "] minutes [" << f.minutesLeft << "] security ["
      << f.securityLevel << "] node [" << f.node << "] alias [" << f.alias << "] bbs [" << f.bbsName
      << "] graphics [" << f.graphics << "]";
  return out.str();
}

// Lines joined by CR LF; line n (1-based) of count lines is lines[n], the rest "x".
std::string NumberedLines(int count, std::initializer_list<std::pair<int, std::string>> set) {
  std::vector<std::string> lines(static_cast<std::size_t>(count) + 1, "x");
  for (const auto& [n, text] : set) lines[static_cast<std::size_t>(n)] = text;
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += lines[static_cast<std::size_t>(n)] + "\r\n";
  return bytes;
}

}  // namespace

class DropFileTest : public KitTest {
 protected:
  // Puts the bytes at folder/name and runs the reader on that path; true when it ended
  // the program.
  bool ReadAt(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    machine.commandTail = folder + "/" + name;
    return Ends(ReadDropFile);
  }
  // The error exit's screen: cleared, an empty line, then the message; program ended with 0.
  void ExpectErrorExit(const std::string& message) {
    EXPECT_EQ(machine.endStatus, 0);
    EXPECT_EQ(machine.RowTextTrimmed(1), "");
    EXPECT_EQ(machine.Text(2, 1, static_cast<int>(message.size())), message);
    for (int row = 2 + static_cast<int>((message.size() + 79) / 80); row <= 25; ++row) {
      EXPECT_EQ(machine.RowTextTrimmed(row), "") << "row " << row;
    }
    EXPECT_EQ(machine.sysopReports, std::vector<std::string>{message});
    EXPECT_EQ(machine.sent, "");
    EXPECT_TRUE(machine.lineLog.empty());
    EXPECT_FALSE(gSession.dropFileRead);
  }
  std::string Upper(const std::string& path) {
    std::string text = path;
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return text;
  }
};

TEST_F(DropFileTest, EachLayoutFromItsFixture) {
  struct Case {
    std::string fixture;
    Fields expected;
  } cases[] = {
      {"DORINFO1.DEF",
       {1, "John O'Brien-Smith", "ANYTOWN, USA", "2400 BAUD,N,8,1", "2", "45", "100", "", "", "THE NIGHT OWL BBS",
        "1"}},
      {"DOOR.SYS", {2, "Jane Doe", "SPRINGFIELD, IL", "38400 Baud", "1", "60", "50", "1", "JANEY", "", "1"}},
      {"INFO.BBS", {3, "Bob Smith", "", "9600", "2", "30", "20", "", "", "", "1"}},
      {"CALLINFO.BBS", {4, "Mary Major", "PORTLAND, OR", "9600 Baud", "1", "25", "", "", "", "", "1"}},
      {"SFDOORS.DAT", {5, "Pat Quinn", "", "2400 Baud", "1", "25", "", "", "", "", "1"}},
      {"CHAIN.TXT", {6, "Pat Quinn", "", "14400", "1", " 2", "30", "", "PQ", "", "1"}},
      // The 30 lines Synchronet (native, LF) and Mystic write.
      {"synchronet/CHAIN.TXT", {6, "Jane Sysop", "", "115200", "1", " 59", "90", "", "SYSOP JANE", "", "1"}},
      {"mystic/CHAIN.TXT", {6, "Pat Quinn", "", "38400", "1", " 60", "20", "", "Night Owl", "", "1"}},
      {"PCBOARD.SYS", {7, "Sam Spade", "", "2400", "1", "44", "", "", "", "", "1"}},
      {"DOOR32.SYS", {8, "Alice Cooper", "", "115200 Baud", "1", "90", "255", "3", "Alice", "", "1"}},
      // WWIV with aliases: the real name in DOOR.SYS and CALLINFO.BBS, the handle on DOOR.SYS
      // line 36 and alone on DORINFO1.DEF line 7; a blank for CALLINFO.BBS's city.
      {"wwiv/DOOR.SYS", {2, "Bill Morris", "Tulsa, OK", "38400 Baud", "1", "59", "30", "2", "MRBILL", "", "1"}},
      {"wwiv/DORINFO1.DEF",
       {1, "Mrbill ", "Tulsa, OK", "38400 BAUD,N,8,1", "1", "59", "30", "", "", "WWIV Test BBS", "1"}},
      {"wwiv/CALLINFO.BBS", {4, "Bill Morris", "", "9600 Baud", "1", "59", "", "", "", "", "1"}},
      // Synchronet: the user name, the chat handle on DOOR.SYS line 36, the city last of the
      // 32 lines of SFDOORS.DAT.
      {"synchronet/DOOR.SYS",
       {2, "Night Hawk", "Portland, OR", "115200 Baud", "1", "90", "90", "1", "Hawk", "", "1"}},
      {"synchronet/SFDOORS.DAT", {5, "Night Hawk", "Portland, OR", "115200 Baud", "1", "90", "", "", "", "", "1"}},
      // ENiGMA 1/2: its DORINFO taken as it means it (the one name, ANSI), its DOOR.SYS as it is.
      {"enigma/DORINFO1.DEF", {1, "Nightowl", "Rio de Janeiro", "57600", "1", "546", "30", "", "", "Xibalba", "1"}},
      {"enigma/DOOR.SYS",
       {2, "Marta Nunes", "Rio de Janeiro", "57600 Baud", "1", "256", "30", "1", "Nightowl Rider", "", "1"}},
  };
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    machine.sysopReports.clear();
    ASSERT_FALSE(ReadAt("node1/" + c.fixture, Fixture(c.fixture))) << c.fixture << ": " << machine.sysopReports[0];
    EXPECT_EQ(Describe(FieldsOf(gSession)), Describe(c.expected)) << c.fixture;
    EXPECT_TRUE(gSession.dropFileRead) << c.fixture;
    EXPECT_EQ(gSession.dropFilePath, Upper(folder + "/node1/" + c.fixture));
    EXPECT_EQ(gSession.lineHandle, -1) << c.fixture;
    EXPECT_EQ(gSession.dropFileWarning.empty(), c.fixture != "enigma/DORINFO1.DEF") << c.fixture;
  }
}

// A location of nothing but blanks and commas names no place (WWIV joins an empty city and
// state with ", "); anything else is taken as it is. SFDOORS.DAT's city is its 32nd line,
// which older boards do not write.
TEST_F(DropFileTest, LocationsAsBoardsLeaveThemEmpty) {
  struct Case {
    std::string name, bytes, location;
  } cases[] = {
      {"a/DOOR.SYS", NumberedLines(36, {{11, ", "}}), ""},
      {"b/DOOR.SYS", NumberedLines(36, {{11, "   "}}), ""},
      {"c/DOOR.SYS", NumberedLines(36, {{11, " Paris, "}}), " Paris, "},
      {"d/DORINFO1.DEF", NumberedLines(12, {{9, ""}}), ""},
      {"e/CALLINFO.BBS", NumberedLines(29, {{3, " "}}), ""},
      {"f/SFDOORS.DAT", NumberedLines(31, {}), ""},
      {"g/SFDOORS.DAT", NumberedLines(33, {{32, "Oslo"}}), "Oslo"},
  };
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    ASSERT_FALSE(ReadAt(c.name, c.bytes)) << c.name;
    EXPECT_EQ(gSession.location, c.location) << c.name;
  }
}

// ENiGMA 1/2's DORINFO is known by all of what it writes for every caller; a file that
// differs in any of it is an ordinary DORINFO, read as it is.
TEST_F(DropFileTest, EnigmaDorinfoIsKnownOnlyWhole) {
  const std::string enigma = Fixture("enigma/DORINFO1.DEF");
  auto withLine = [&](int n, const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < enigma.size()) {
      std::size_t end = enigma.find("\r\n", at);
      lines.push_back(enigma.substr(at, end - at));
      at = end + 2;
    }
    if (n > static_cast<int>(lines.size())) lines.resize(static_cast<std::size_t>(n));
    lines[static_cast<std::size_t>(n - 1)] = text;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  };
  struct Case {
    std::string name, bytes, callerName, graphics;
    bool known;
  } cases[] = {
      {"new", enigma, "Nightowl", "1", true},
      {"older, with 1 for ANSI", withLine(10, "1"), "Nightowl", "1", true},
      {"a rate with its format", withLine(5, "57600 BAUD,N,8,1"), "Nightowl Nightowl", "2", false},
      {"a last name of its own", withLine(8, "Rider"), "Nightowl Rider", "2", false},
      {"other minutes", withLine(12, "60"), "Nightowl Nightowl", "2", false},
      {"no line 13", enigma.substr(0, enigma.size() - 4), "Nightowl Nightowl", "2", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSession = SessionInfo{};
    ASSERT_FALSE(ReadAt("enigma" + std::to_string(++n) + "/DORINFO1.DEF", c.bytes));
    EXPECT_EQ(gSession.callerName, c.callerName);
    EXPECT_EQ(gSession.graphics, c.graphics);
    EXPECT_EQ(!gSession.dropFileWarning.empty(), c.known);
    if (c.known) {
      EXPECT_NE(gSession.dropFileWarning.find("set dropFileType: DOOR (or DOOR32)"), std::string::npos);
      EXPECT_EQ(gSession.dropFileWarning.find("AVATAR") != std::string::npos, c.bytes == enigma);
    }
  }
}

TEST_F(DropFileTest, LocalModeWithAnEmptyOrBlankCommandTail) {
  for (const std::string tail : {"", "   "}) {
    machine.commandTail = tail;
    ASSERT_FALSE(Ends(ReadDropFile));
    EXPECT_EQ(Describe(FieldsOf(gSession)), Describe({0, "Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "180", "32768",
                                                      "0", "Unknown", "", "2"}));
    EXPECT_EQ(gSession.dropFilePath, "No file Name");
    EXPECT_FALSE(gSession.dropFileRead);
    EXPECT_EQ(gSession.lineHandle, -1);
  }
}

// The type comes from the path's name alone, the last matching test winning.
TEST_F(DropFileTest, TypeTestsAndTheirOrder) {
  machine.env["TOCSINET_DRIVE_C"] = folder;
  // Long enough for every layout, PCBOARD.SYS's 127-byte record included.
  std::string anyLayout = NumberedLines(60, {});
  struct Case {
    std::string tail;  // also created under the folder as C: maps there
    std::string path;
    DropFileType type;
  } cases[] = {
      {" c:\\bbs\\dorinfo1.def", "C:\\BBS\\DORINFO1.DEF", 1},
      {"C:\\BBS\\DOOR.SYS", "C:\\BBS\\DOOR.SYS", 2},
      {"C:\\BBS\\INFO.BBS", "C:\\BBS\\INFO.BBS", 3},
      {"C:\\BBS\\CALLINFO.BBS", "C:\\BBS\\CALLINFO.BBS", 4},  // matches 3 first, then 4
      {"C:\\BBS\\SFDOORS.DAT", "C:\\BBS\\SFDOORS.DAT", 5},
      {"C:\\BBS\\CHAIN.TXT", "C:\\BBS\\CHAIN.TXT", 6},
      {"C:\\PCBOARD\\DOOR.SYS", "C:\\PCBOARD\\DOOR.SYS", 7},  // the folder's name counts
      {"C:\\SF\\DOOR.SYS", "C:\\SF\\DOOR.SYS", 2},           // SF without .DAT selects nothing
      {"C:\\DORINFO\\CHAIN.TXT", "C:\\DORINFO\\CHAIN.TXT", 6},
      {"C:\\BBS\\DOOR32.SYS", "C:\\BBS\\DOOR32.SYS", 8},     // not a DOOR.SYS: no clash
      {"C:\\PCBOARD\\DOOR32.SYS", "C:\\PCBOARD\\DOOR32.SYS", 8},
      {"C:\\BBS\\DORINFO1.DEF.SF.DAT", "C:\\BBS\\DORINFO1.DEF.SF.DAT", 5},
  };
  for (const Case& c : cases) {
    std::string hostName = c.path.substr(3);
    for (char& ch : hostName) ch = ch == '\\' ? '/' : ch;
    WriteFile(hostName, anyLayout);
    gSession = SessionInfo{};
    machine.commandTail = c.tail;
    ASSERT_FALSE(Ends(ReadDropFile)) << c.tail;
    EXPECT_EQ(gSession.dropFilePath, c.path);
    EXPECT_EQ(gSession.dropFileType, c.type) << c.tail;
  }
}

TEST_F(DropFileTest, MissingOrUnrecognisedFilesEndWithTheErrorLine) {
  machine.env["TOCSINET_DRIVE_C"] = folder;
  WriteFile("BBS/USER.TXT", "a\r\n");
  WriteFile("SF/USER.TXT", "a\r\n");
  WriteFile("BBS/INFO.BBS.OLD", NumberedLines(40, {}));
  WriteFile("BBS/DOOR.SYS/inside", "a folder named like a drop file\r\n");
  mkfifo((folder + "/BBS/CHAIN.TXT").c_str(), 0600);  // opening it for reading would block
  for (const std::string path : {"C:\\BBS\\USER.TXT", "C:\\SF\\USER.TXT", "C:\\BBS\\INFO.BBS.OLD", "C:\\BBS\\DOOR.SYS",
                                 "C:\\BBS\\CHAIN.TXT", "C:\\NOSUCH\\DOOR.SYS", "Q:\\BBS\\DOOR.SYS", "C:\\BBS\\D*.SYS"}) {
    machine.ClearScreenCells(0x1F);
    for (int column = 1; column <= 80; ++column) machine.screen[(column - 1) * 2] = '#';
    machine.sysopReports.clear();
    machine.commandTail = path;
    ASSERT_TRUE(Ends(ReadDropFile)) << path;
    SCOPED_TRACE(path);
    ExpectErrorExit("ERROR: " + path + " not found or BBS type not recognized");
    EXPECT_EQ(machine.AttrAt(1, 1), 0x07);
  }
}

// A file too short for its layout, or a number its layout cannot hold, ends the program the
// same way with one line that says what is wrong.
TEST_F(DropFileTest, BadContentsEndWithOneClearLine) {
  std::string pcboard = Fixture("PCBOARD.SYS");
  struct Case {
    std::string name;
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"DOOR.SYS", NumberedLines(20, {}), "ends after line 20; DOOR.SYS needs 36 lines"},
      {"DOOR.SYS", "", "is empty; DOOR.SYS needs 36 lines"},
      {"DOOR.SYS", NumberedLines(30, {}) + "\x1A" + NumberedLines(10, {}), "ends after line 30; DOOR.SYS needs 36 lines"},
      {"DORINFO1.DEF", NumberedLines(11, {}), "ends after line 11; DORINFO*.DEF needs 12 lines"},
      {"INFO.BBS", "one line without an end", "ends after line 1; INFO.BBS needs 8 lines"},
      {"INFO.BBS", NumberedLines(7, {}), "ends after line 7; INFO.BBS needs 8 lines"},
      {"CALLINFO.BBS", NumberedLines(28, {}), "ends after line 28; CALLINFO.BBS needs 29 lines"},
      {"SFDOORS.DAT", NumberedLines(9, {}), "ends after line 9; SF*.DAT needs 10 lines"},
      {"CHAIN.TXT", NumberedLines(20, {}), "ends after line 20; CHAIN.TXT needs 21 lines"},
      {"DOOR32.SYS", NumberedLines(10, {}), "ends after line 10; DOOR32.SYS needs 11 lines"},
      {"PCBOARD.SYS", pcboard.substr(0, 126), "holds 126 bytes; PCBOARD.SYS needs 127"},
      {"PCBOARD.SYS", "", "holds 0 bytes; PCBOARD.SYS needs 127"},
      {"CALLINFO.BBS", NumberedLines(29, {{2, "32767.6"}}), "has a speed code out of range on line 2"},
      {"CALLINFO.BBS", NumberedLines(29, {{2, "-32768.6"}}), "has a speed code out of range on line 2"},
      {"CALLINFO.BBS", NumberedLines(29, {{2, std::string(400, '9')}}), "has a speed code out of range on line 2"},
      {"CHAIN.TXT", NumberedLines(32, {{16, "2147483648"}}), "has seconds left out of range on line 16"},
      {"CHAIN.TXT", NumberedLines(32, {{16, "-2147483649"}}), "has seconds left out of range on line 16"},
  };
  int n = 0;
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    machine.sysopReports.clear();
    std::string name = "case" + std::to_string(++n) + "/" + c.name;
    ASSERT_TRUE(ReadAt(name, c.bytes)) << name;
    SCOPED_TRACE(name);
    ExpectErrorExit("ERROR: " + folder + "/" + name + " " + c.problem);
  }
}

// A text layout needs its lines up to the last one that fills a field, and no more: every
// layout takes a file that ends there (the shorter ones are refused above).
TEST_F(DropFileTest, EachLayoutTakesAFileThatEndsAtItsLastField) {
  struct Case {
    const char* name;
    int lines;
  } cases[] = {{"DORINFO1.DEF", 12}, {"DOOR.SYS", 36},  {"INFO.BBS", 8},   {"CALLINFO.BBS", 29},
               {"SFDOORS.DAT", 10},  {"CHAIN.TXT", 21}, {"DOOR32.SYS", 11}};
  int n = 0;
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    std::string name = "last" + std::to_string(++n) + "/" + c.name;
    EXPECT_FALSE(ReadAt(name, NumberedLines(c.lines, {}))) << name;
    EXPECT_TRUE(gSession.dropFileRead) << name;
  }
}

TEST_F(DropFileTest, NumbersAtTheEdgesOfTheirRangesAreTaken) {
  ASSERT_FALSE(ReadAt("a/CALLINFO.BBS", NumberedLines(29, {{2, "32767.4"}})));
  EXPECT_EQ(gSession.speedText, "32767");
  ASSERT_FALSE(ReadAt("b/CALLINFO.BBS", NumberedLines(29, {{2, "-32768.5"}})));
  EXPECT_EQ(gSession.speedText, "-32768");
  ASSERT_FALSE(ReadAt("c/CHAIN.TXT", NumberedLines(32, {{16, "2147483647"}})));
  EXPECT_EQ(gSession.minutesLeft, " 35791394");
  ASSERT_FALSE(ReadAt("d/CHAIN.TXT", NumberedLines(32, {{16, "-2147483648"}})));
  EXPECT_EQ(gSession.minutesLeft, "-35791394");
}

TEST_F(DropFileTest, ALongPathRunsOnIntoTheNextRowsOfTheErrorScreen) {
  std::string deep = "/" + std::string(70, 'a') + "/" + std::string(70, 'b') + "/USER.TXT";
  WriteFile(deep.substr(1), "x\r\n");
  machine.commandTail = folder + deep;
  ASSERT_TRUE(Ends(ReadDropFile));
  std::string message = "ERROR: " + folder + deep + " not found or BBS type not recognized";
  ASSERT_GT(message.size(), 160u);
  ExpectErrorExit(message);
  EXPECT_EQ(machine.cursorRow, 1 + static_cast<int>((message.size() + 79) / 80));
  EXPECT_EQ(machine.cursorColumn, 0);
}

TEST_F(DropFileTest, CallinfoSpeedCodes) {
  struct Case {
    std::string line, speed;
  } cases[] = {
      {"3", "9600 Baud"}, {"4", "2400 Baud"}, {"01", "300 Baud"}, {"2", "1200 Baud"}, {"5", "5"},
      {"2.5", "1200 Baud"}, {"3.5", "2400 Baud"}, {"1.4", "300 Baud"}, {"  3 FAST", "9600 Baud"},
      {"", "0"}, {"ABC", "0"}, {"-1", "-1"}, {"-0.4", "0"}, {"+4", "2400 Baud"}, {"19200", "19200"},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_FALSE(ReadAt("s" + std::to_string(++n) + "/CALLINFO.BBS", NumberedLines(29, {{2, c.line}}))) << c.line;
    EXPECT_EQ(gSession.speedText, c.speed) << "[" << c.line << "]";
  }
}

TEST_F(DropFileTest, ChainTxtSecondsBecomeMinutesWithTheLeadingBlank) {
  struct Case {
    std::string line, minutes;
  } cases[] = {
      {"119.6", " 2"}, {"59", " 0"}, {"60", " 1"}, {"-120", "-2"}, {"-59", " 0"}, {"", " 0"},
      {"89.5", " 1"},  // 89.5 rounds to the even 90
      {"149.5", " 2"}, {"7200 seconds", " 120"},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_FALSE(ReadAt("c" + std::to_string(++n) + "/CHAIN.TXT", NumberedLines(32, {{16, c.line}}))) << c.line;
    EXPECT_EQ(gSession.minutesLeft, c.minutes) << "[" << c.line << "]";
  }
}

// Flag and graphics lines compare exactly, case and blanks included.
TEST_F(DropFileTest, FlagLinesCompareExactly) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string graphics, comPort;
  } cases[] = {
      {"DOOR.SYS", NumberedLines(36, {{1, "COM2:"}, {20, "GR"}}), "1", "2"},
      {"DOOR.SYS", NumberedLines(36, {{1, "COM0:"}, {20, "RIP"}}), "1", "0"},
      {"DOOR.SYS", NumberedLines(36, {{1, "COM"}, {20, "NG"}}), "", ""},
      {"DOOR.SYS", NumberedLines(36, {{20, "gr"}}), "", ""},
      {"DOOR.SYS", NumberedLines(36, {{20, "GR "}}), "", ""},
      {"INFO.BBS", NumberedLines(9, {{3, "2"}, {5, "TRUE"}, {8, "FALSE"}}), "", "0"},
      {"INFO.BBS", NumberedLines(9, {{3, "2"}, {5, "true"}, {8, "true"}}), "", "2"},
      {"CALLINFO.BBS", NumberedLines(29, {{6, "MONO"}, {28, "LOCAL"}, {29, "COM2"}}), "", "0"},
      {"CALLINFO.BBS", NumberedLines(29, {{6, "mono"}, {28, "local"}, {29, "COM2"}}), "1", "2"},
      {"CALLINFO.BBS", NumberedLines(29, {{29, ""}}), "1", ""},
      {"SFDOORS.DAT", NumberedLines(11, {{10, "FALSE"}}), "", "x"},
      {"DORINFO1.DEF", NumberedLines(12, {{4, "COM12"}, {10, "ANSI"}}), "ANSI", "2"},
      {"DORINFO1.DEF", NumberedLines(12, {{4, ""}, {10, ""}}), "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "f" + std::to_string(++n) + "/" + c.name;
    ASSERT_FALSE(ReadAt(name, c.bytes)) << name;
    EXPECT_EQ(gSession.graphics, c.graphics) << name;
    EXPECT_EQ(gSession.comPort, c.comPort) << name;
  }
}

TEST_F(DropFileTest, DorinfoWithAnEmptyLastNameKeepsTheBlank) {
  ASSERT_FALSE(ReadAt("DORINFO2.DEF", NumberedLines(12, {{7, "CHER"}, {8, ""}})));
  EXPECT_EQ(gSession.callerName, "Cher ");
}

// Lines are taken as they come: any line end, very long lines, NUL bytes and the upper
// half of the character set.
TEST_F(DropFileTest, LinesAreTakenAsTheyAre) {
  std::string longName(5000, 'Z');
  std::string withNul("AL\0EX", 5);
  std::string cp437 = "J\x9A\x81RGEN \xE1";
  std::vector<std::string> lines(37, "x");
  lines[1] = "COM1:";
  lines[10] = longName;
  lines[15] = withNul;
  lines[36] = cp437;
  struct Ends {
    std::string name, lf;
  } ends[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"mixed", ""}};
  int n = 0;
  for (const Ends& e : ends) {
    std::string bytes;
    for (int i = 1; i <= 36; ++i) {
      std::string end = e.lf;
      if (end.empty()) end = i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\n" : "\r");
      bytes += lines[static_cast<std::size_t>(i)] + end;
    }
    ASSERT_FALSE(ReadAt("e" + std::to_string(++n) + "/DOOR.SYS", bytes)) << e.name;
    EXPECT_EQ(gSession.comPort, "1") << e.name;
    EXPECT_EQ(gSession.callerName, "Z" + std::string(4999, 'z')) << e.name;
    EXPECT_EQ(gSession.securityLevel, withNul) << e.name;
    EXPECT_EQ(gSession.alias, cp437) << e.name;
    EXPECT_EQ(gSession.minutesLeft, "x") << e.name;
  }
}

// The path is upper-cased, but the file is found by the name as the BBS wrote it first and
// otherwise in any case, folder by folder.
TEST_F(DropFileTest, ThePathReachesTheFileInAnyCase) {
  WriteFile("home/bbs/node1/door.sys", NumberedLines(36, {{10, "LOWER CASE"}}));
  machine.commandTail = Upper(folder) + "/HOME/BBS/NODE1/DOOR.SYS";
  ASSERT_FALSE(Ends(ReadDropFile));
  EXPECT_EQ(gSession.callerName, "Lower Case");

  // Two folders that differ only in case: the one the BBS named is read.
  WriteFile("home/bbs/Node2/DOOR.SYS", NumberedLines(36, {{10, "MIXED"}}));
  WriteFile("home/bbs/NODE2/DOOR.SYS", NumberedLines(36, {{10, "UPPER"}}));
  for (const std::string node : {"Node2", "NODE2"}) {
    machine.commandTail = folder + "/home/bbs/" + node + "/DOOR.SYS";
    ASSERT_FALSE(Ends(ReadDropFile));
    EXPECT_EQ(gSession.callerName, node == "Node2" ? "Mixed" : "Upper");
    EXPECT_EQ(gSession.dropFilePath, Upper(machine.commandTail));
  }

  // A name without a folder is in the current folder.
  WriteFile("chain.txt", NumberedLines(32, {{3, "HERE"}}));
  machine.commandTail = "CHAIN.TXT";
  ASSERT_FALSE(Ends(ReadDropFile));
  EXPECT_EQ(gSession.callerName, "Here");
}

TEST(CapitalizeName, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"JOHN O'BRIEN-SMITH", "John O'Brien-Smith"},
      {"ST. JOHN", "St. John"},
      {"MCDONALD", "Mcdonald"},
      {"", ""},
      {"a", "A"},
      {"JOHN-", "John-"},
      {"x.y.z", "X.Y.Z"},
      {"  two  blanks", "  Two  Blanks"},
      {"J\x8E" "RGEN \x99ZIL", "J\x8E" "rgen \x99zil"},  // letters above 127 are left alone
      {"1ST-2ND", "1st-2nd"},
      {"'QUOTED'", "'Quoted'"},
      {"A-", "A-"},
      {"x_y", "X_y"},
  };
  for (const Case& c : cases) EXPECT_EQ(CapitalizeName(c.in), c.out) << c.in;
}

TEST(IntToText, Cases) {
  struct Case {
    int32_t n;
    std::string text;
  } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {32767, "32767"}, {-32768, "-32768"}, {255, "255"}};
  for (const Case& c : cases) EXPECT_EQ(IntToText(c.n), c.text);
}

// DOOR32.SYS: the handle on line 2 is the caller's line only when it is a connected socket
// the door holds; otherwise line 1 decides between a local logon and a remote caller on
// standard input and output.
class Door32Test : public DropFileTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    listening_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = folder + "/listen.sock";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening_, 1), 0);
    ASSERT_EQ(pipe(pipe_), 0);
    // A descriptor number that is certainly not open in this process.
    closedFd_ = dup(pipe_[0]);
    close(closedFd_);
  }
  void TearDown() override {
    close(pair_[0]);
    close(pair_[1]);
    close(listening_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  std::string Door32(const std::string& commType, const std::string& handle, const std::string& emulation = "1") {
    return CrLfLines({commType, handle, "38400", "Some BBS", "12", "ALICE COOPER", "Alice", "100", "60", emulation,
                      "2"});
  }
  int pair_[2] = {-1, -1};
  int listening_ = -1;
  int pipe_[2] = {-1, -1};
  int closedFd_ = -1;
};

TEST_F(Door32Test, TheHandleAndTheCommTypeDecideTheLine) {
  std::string socket = std::to_string(pair_[0]);
  struct Case {
    std::string commType, handle;
    std::string comPort;
    int lineHandle;
  } cases[] = {
      {"2", socket, "1", pair_[0]},  // a telnet caller's socket
      {"1", socket, "1", pair_[0]},
      {"0", socket, "1", pair_[0]},  // a connected socket is a caller whatever line 1 says
      {"0", "-1", "0", -1},          // a local logon
      {"0", std::to_string(closedFd_), "0", -1},
      {"0", std::to_string(pipe_[0]), "0", -1},
      {"1", "-1", "1", -1},  // a caller on standard input and output
      {"2", "-1", "1", -1},
      {"2", std::to_string(closedFd_), "1", -1},
      {"2", std::to_string(listening_), "1", -1},  // listening: no peer, not a caller
      {"2", std::to_string(pipe_[0]), "1", -1},
      {"2", "99999999999", "1", -1},
      {"", "", "1", -1},
      {"7", "x", "1", -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    std::string name = "n" + std::to_string(++n) + "/DOOR32.SYS";
    ASSERT_FALSE(ReadAt(name, Door32(c.commType, c.handle))) << name;
    EXPECT_EQ(gSession.comPort, c.comPort) << c.commType << " " << c.handle;
    EXPECT_EQ(gSession.lineHandle, c.lineHandle) << c.commType << " " << c.handle;
    EXPECT_EQ(gSession.dropFileType, 8);
  }
}

// Once the host has started, a socket counts as the BBS's only when it came through the exec:
// one the door opened itself (marked close-on-exec, as all of the kit's are) is never taken
// for the caller's, whatever number the drop file names.
TEST_F(Door32Test, OnlyASocketThatCameThroughTheExecIsTheCaller) {
  int own[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own), 0);
  NoteInheritedDescriptors();
  struct Case {
    int handle;
    int lineHandle;
  } cases[] = {{pair_[0], pair_[0]}, {own[0], -1}, {closedFd_, -1}};
  int n = 0;
  for (const Case& c : cases) {
    gSession = SessionInfo{};
    std::string name = "i" + std::to_string(++n) + "/DOOR32.SYS";
    ASSERT_FALSE(ReadAt(name, Door32("2", std::to_string(c.handle)))) << name;
    EXPECT_EQ(gSession.lineHandle, c.lineHandle) << "handle " << c.handle;
    EXPECT_EQ(gSession.comPort, "1") << "handle " << c.handle;
  }
  close(own[0]);
  close(own[1]);
}

TEST_F(Door32Test, EmulationBecomesTheGraphicsMode) {
  struct Case {
    std::string emulation, graphics;
  } cases[] = {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "1"}, {"4", "1"}, {"5", "0"}, {"", "0"}, {"-1", "0"},
               {" 2", "2"}};
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_FALSE(ReadAt("g" + std::to_string(++n) + "/DOOR32.SYS", Door32("2", "-1", c.emulation)));
    EXPECT_EQ(gSession.graphics, c.graphics) << "[" << c.emulation << "]";
  }
}
