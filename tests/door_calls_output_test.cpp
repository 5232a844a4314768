// The door author's output calls: colour codes in text, the repeated character, the
// caller's cursor, the caller's facts and minutes, and the message for a call out of order.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/calls/door_calls.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/input/input.h"
#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/machine.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// A door name in gDoorProgram turns on the report of calls made too early. It is a global, so it
// is emptied both before and after each test; left set, it would change what a send before the
// session does in the next one.
class DoorCallsTest : public KitTest {
 protected:
  DoorCallsTest() {
    gDoorProgram.clear();
    gDoorTexts = DoorTexts{};
  }
  ~DoorCallsTest() override { gDoorProgram.clear(); }
  void Start(const std::string& displayMode) {
    StartSession("1", displayMode);
    machine.sent.clear();
  }
};

const std::string kEsc = "\x1B";

struct ColourCase {
  const char* name;
  std::string text;
  std::string plain, ansi, avatar;  // the bytes the caller gets in each mode
  // The low four bits are the foreground and the bits above them the background: yellow, 14, on
  // blue, 1, is 0x1E.
  uint8_t firstAttribute;           // the local screen's attribute of row 1, column 1 (ANSI,
                                    // AVATAR); 0: as the cleared screen had it
};

// Colours are numbered as on the PC, and ANSI counts them in another order: 14 becomes bold and
// 33, a background of 1 becomes 44, and 12 becomes bold and 31. Going from white to grey takes ESC
// [0m to drop the bold, and then 37 again. ANSI sends nothing for colours already in use, while
// AVATAR sends its whole attribute even then. The literal is split before b to keep that letter
// out of the hex escape.
const std::vector<ColourCase> kColourCases = {
    {"names for both colours", "{bright yellow on blue}Hi", "Hi", kEsc + "[1m" + kEsc + "[33m" + kEsc + "[44mHi",
     std::string("\x16\x01\x1E") + "Hi", 0x1E},
    {"numbers, foreground only: the background stays", "{12}x", "x", kEsc + "[1m" + kEsc + "[31mx",
     std::string("\x16\x01\x0C") + "x", 0x0C},
    {"a colour back to grey drops the bold", "{white}a{grey}b", "ab",
     kEsc + "[1m" + kEsc + "[37ma" + kEsc + "[0m" + kEsc + "[37mb", std::string("\x16\x01\x0F") + "a\x16\x01\x07" "b", 0x0F},
    {"dark grey and case", "{Dark GREY}d", "d", kEsc + "[1m" + kEsc + "[30md", std::string("\x16\x01\x08") + "d", 0x08},
    {"a doubled brace is one brace; a closing one alone is itself", "a {{b} c", "a {b} c", "a {b} c", "a {b} c", 0},
    {"a code that names no colour is sent as it stands", "{sparkly}x", "{sparkly}x", "{sparkly}x", "{sparkly}x", 0},
    {"a background above 7 is no colour", "{white on 9}x", "{white on 9}x", "{white on 9}x", "{white on 9}x", 0},
    {"an unclosed code is text", "{red", "{red", "{red", "{red", 0},
    {"a colour already in use sends nothing", "{grey on black}z", "z", "z", std::string("\x16\x01\x07z"), 0x07},
};

class ColourTextTest : public DoorCallsTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTextTest, SendsEachModesCodes) {
  const ColourCase& c = GetParam();
  const struct {
    const char* mode;
    const std::string& bytes;
  } modes[] = {{"0", c.plain}, {"1", c.ansi}, {"2", c.avatar}};
  for (const auto& m : modes) {
    // The ANSI bytes depend on the colours already in use, so each mode starts from a fresh kit
    // state.
    gKit = KitState{};
    Start(m.mode);
    // Read before the text goes out: plain mode, and the rows whose attribute is 0, must leave it
    // as it is here.
    const uint8_t cleared = machine.AttrAt(1, 1);
    SendColourText(c.text);
    EXPECT_EQ(machine.sent, m.bytes) << "display mode " << m.mode;
    // The local screen draws what the caller got; a plain caller's text keeps its colour.
    const uint8_t attribute = std::string(m.mode) == "0" || c.firstAttribute == 0 ? cleared : c.firstAttribute;
    EXPECT_EQ(machine.AttrAt(1, 1), attribute) << "display mode " << m.mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ColourTextTest, ::testing::ValuesIn(kColourCases), CaseName);

TEST_F(DoorCallsTest, ColourNamesAndNumbers) {
  // Brightness adds 8 and goes with names only: bright blue is 1 + 8 = 9, but bright 3 is refused.
  // Yellow is 14 without any word before it, and dark yellow is 6, the same as brown. Whatever
  // names no colour gives -1, and so does a number above 15.
  const std::vector<std::pair<std::string, int>> names = {
      {"black", 0},        {"blue", 1},       {"bright blue", 9}, {"light green", 10}, {"high cyan", 11},
      {"red", 4},          {"purple", 5},     {"brown", 6},       {"yellow", 14},      {"dark yellow", 6},
      {"grey", 7},         {"gray", 7},       {"dark grey", 8},   {"white", 15},       {"bright white", 15},
      {"15", 15},          {"0", 0},          {"16", -1},         {"bright 3", -1},    {"pink", -1},
      {"", -1},            {"very bright red", -1},
  };
  for (const auto& [name, colour] : names) EXPECT_EQ(ColourFromName(name), colour) << name;
}

TEST_F(DoorCallsTest, ACallersTextInAColourTextIsShownAsTyped) {
  Start("1");
  // The typed text holds both a real colour code and a doubled brace. Passed on unchanged, the
  // first would change the colours and the second would shrink to one brace, so WithoutColourCodes
  // has to make every opening brace survive SendColourText.
  const std::string typed = "{bright red on blue}{{x}";
  SendColourText("{white}" + WithoutColourCodes(typed));
  EXPECT_EQ(machine.sent, kEsc + "[1m" + kEsc + "[37m" + typed);
}

TEST_F(DoorCallsTest, AColourLineEndsTheLine) {
  Start("0");
  SendColourLine("{red}Hello{{");
  EXPECT_EQ(machine.sent, "Hello{\r\n");
}

struct RepeatCase {
  const char* name;
  const char* mode;
  char c;
  int count;
  std::string sent;
  std::string firstRow;  // the local screen's row 1, trimmed
};

// The AVATAR command is 0x19, the character and a count in one byte, so 255 is the most it can
// carry. 40 fits as 0x28; 300 goes as 255 and then 45, which is 0x2D. On the local screen 300
// characters run over several rows, and row 1 holds the first 80.
const std::vector<RepeatCase> kRepeatCases = {
    {"AVATAR repeats in one command", "2", '-', 40, std::string("\x19-\x28"), std::string(40, '-')},
    {"AVATAR repeats 255 at a time", "2", '=', 300, std::string("\x19=\xFF\x19=\x2D"), std::string(80, '=')},
    {"ANSI gets the characters", "1", '*', 5, "*****", "*****"},
    {"plain text gets the characters", "0", '#', 3, "###", "###"},
    {"a count of 0 sends nothing", "2", 'x', 0, "", ""},
    {"a negative count sends nothing", "1", 'x', -4, "", ""},
};

class RepeatTest : public DoorCallsTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, SendsTheRepeat) {
  const RepeatCase& c = GetParam();
  Start(c.mode);
  SendRepeated(c.c, c.count);
  EXPECT_EQ(machine.sent, c.sent);
  EXPECT_EQ(machine.RowTextTrimmed(1), c.firstRow);
}

INSTANTIATE_TEST_SUITE_P(Repeats, RepeatTest, ::testing::ValuesIn(kRepeatCases), CaseName);

TEST_F(DoorCallsTest, TheCallersCursorMovesInEachMode) {
  // ANSI spells the row and column in digits; AVATAR sends them as raw bytes, so 5 and 12 are 0x05
  // and 0x0C.
  const struct {
    const char* mode;
    std::string sent;
  } cases[] = {{"0", ""}, {"1", kEsc + "[5;12H"}, {"2", std::string("\x16\x08\x05\x0C")}};
  for (const auto& c : cases) {
    gKit = KitState{};
    Start(c.mode);
    MoveCaller(5, 12);
    SendText("X");
    EXPECT_EQ(machine.sent, c.sent + "X") << c.mode;
    // Plain text has no way to move the cursor, so the X lands wherever it stood and its place is
    // not checked.
    if (std::string(c.mode) != "0") {
      EXPECT_EQ(machine.CharAt(5, 12), 'X') << c.mode;
    }
  }
}

// --- The caller as facts ---

std::string Fixture(const std::string& path) {
  // Binary mode keeps the CR LF line ends as they stand in the file. A path that cannot be opened
  // gives an empty string.
  std::ifstream in(std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct FactsCase {
  const char* name;
  std::string fixture;  // under tests/fixtures/dropfiles
  // The name the fixture is written under. It is kept apart from the path because the name can
  // carry a fact itself: one DORINFO1.DEF serves here as the file of node 3 and of node 12.
  std::string fileName;
  CallerFacts facts;
};

// Leaves dropFileName and dropFileType unset; the test checks those two against the case's file
// name and against 0.
CallerFacts Facts(std::string name, std::string alias, std::string location, int32_t level, int32_t user, int node,
                  int rows, std::string sysop, std::string bbs, int16_t mode) {
  CallerFacts f;
  f.name = std::move(name);
  f.alias = std::move(alias);
  f.location = std::move(location);
  f.securityLevel = level;
  f.userNumber = user;
  f.node = node;
  f.screenRows = rows;
  f.sysopName = std::move(sysop);
  f.bbsName = std::move(bbs);
  f.displayMode = mode;
  return f;
}

// Where a drop file gives no such fact, the case expects 0 or an empty string. The rows for nodes
// 3 and 12 share one text, so their node can only come from the digits in the file name.
const std::vector<FactsCase> kFactsCases = {
    {"DOOR.SYS", "DOOR.SYS", "DOOR.SYS",
     Facts("Jane Doe", "JANEY", "SPRINGFIELD, IL", 50, 14, 1, 23, "Sysop", "", 1)},
    {"Synchronet's DOOR.SYS", "synchronet/DOOR.SYS", "DOOR.SYS",
     Facts("Night Hawk", "Hawk", "Portland, OR", 90, 7, 1, 24, "Jane Sysop", "", 1)},
    {"Mystic's CHAIN.TXT", "mystic/CHAIN.TXT", "CHAIN.TXT",
     Facts("Pat Quinn", "Night Owl", "", 20, 3, 0, 25, "Pat Sysop", "Mystic Test BBS", 1)},
    {"WWIV's DORINFO1.DEF", "wwiv/DORINFO1.DEF", "DORINFO1.DEF",
     Facts("Mrbill", "", "Tulsa, OK", 30, 0, 1, 0, "The Sysop", "WWIV Test BBS", 1)},
    {"node 3's DORINFO3.DEF", "DORINFO1.DEF", "DORINFO3.DEF",
     Facts("John O'Brien-Smith", "", "ANYTOWN, USA", 100, 0, 3, 0, "SYSOP NAME", "THE NIGHT OWL BBS", 1)},
    {"node 12's DORINFO12.DEF", "DORINFO1.DEF", "DORINFO12.DEF",
     Facts("John O'Brien-Smith", "", "ANYTOWN, USA", 100, 0, 12, 0, "SYSOP NAME", "THE NIGHT OWL BBS", 1)},
    {"WWIV's CALLINFO.BBS", "wwiv/CALLINFO.BBS", "CALLINFO.BBS",
     Facts("Bill Morris", "", "", 30, 5, 0, 0, "", "", 1)},
    {"Synchronet's SFDOORS.DAT", "synchronet/SFDOORS.DAT", "SFDOORS.DAT",
     Facts("Night Hawk", "", "Portland, OR", 90, 7, 0, 0, "", "", 1)},
    {"DOOR32.SYS", "DOOR32.SYS", "DOOR32.SYS",
     Facts("Alice Cooper", "Alice", "", 255, 7, 3, 0, "", "", 1)},
    {"INFO.BBS", "INFO.BBS", "INFO.BBS", Facts("", "", "", 0, 0, 0, 0, "", "", 0)},
};

class CallerFactsTest : public DoorCallsTest, public ::testing::WithParamInterface<FactsCase> {};

TEST_P(CallerFactsTest, ReadsEveryFact) {
  const FactsCase& c = GetParam();
  WriteFile(c.fileName, Fixture(c.fixture));
  // ReadDropFile finds the file through the command tail, so both must be in place before it. The
  // facts can be read without a session.
  machine.commandTail = c.fileName;
  ReadDropFile();
  const CallerFacts f = ReadCallerFacts();
  if (std::string(c.name) == "INFO.BBS") {
    // Its caller is whoever the fixture names; what matters is that nothing else is made up.
    EXPECT_EQ(f.userNumber, 0);
    EXPECT_EQ(f.screenRows, 0);
    EXPECT_EQ(f.sysopName, "");
    return;
  }
  EXPECT_EQ(f.name, c.facts.name);
  EXPECT_EQ(f.alias, c.facts.alias);
  EXPECT_EQ(f.location, c.facts.location);
  EXPECT_EQ(f.securityLevel, c.facts.securityLevel);
  EXPECT_EQ(f.userNumber, c.facts.userNumber);
  EXPECT_EQ(f.node, c.facts.node);
  EXPECT_EQ(f.screenRows, c.facts.screenRows);
  EXPECT_EQ(f.sysopName, c.facts.sysopName);
  EXPECT_EQ(f.bbsName, c.facts.bbsName);
  EXPECT_EQ(f.displayMode, c.facts.displayMode);
  EXPECT_EQ(f.dropFileName, c.fileName);
  EXPECT_GT(f.dropFileType, 0) << "the drop file named as read";
  // Unknown rows stay 0 in the facts, but paging needs a number and falls back to 24.
  EXPECT_EQ(CallerScreenRows(), c.facts.screenRows == 0 ? 24 : c.facts.screenRows);
}

INSTANTIATE_TEST_SUITE_P(DropFiles, CallerFactsTest, ::testing::ValuesIn(kFactsCases), CaseName);

TEST_F(DoorCallsTest, ScreenRowsNoBoardMeansAreNotUsedForPaging) {
  for (const char* rows : {"0", "3", "500", "x"}) {
    std::string text = Fixture("DOOR.SYS");
    // The search includes the line ends so that 23 is matched as a whole line. Adding 2 steps over
    // the first CR LF, and only the two digits are replaced.
    text.replace(text.find("\r\n23\r\n") + 2, 2, rows);
    WriteFile("DOOR.SYS", text);
    machine.commandTail = "DOOR.SYS";
    ReadDropFile();
    // 3 is too few and 500 too many, so both count as unknown, just as 0 and the unreadable x do.
    EXPECT_EQ(ReadCallerFacts().screenRows, 0) << rows;
    EXPECT_EQ(CallerScreenRows(), 24) << rows;
  }
}

TEST_F(DoorCallsTest, MinutesLeftAreTheStatusLinesAndMayBeGivenOrTaken) {
  EXPECT_EQ(ReadMinutesLeft(), 0) << "before the session";
  StartSession("1", "1", "30");
  EXPECT_EQ(ReadMinutesLeft(), 30);
  EXPECT_EQ(machine.minutesLeft, 30);
  AdjustMinutes(10);
  EXPECT_EQ(ReadMinutesLeft(), 40);
  EXPECT_EQ(machine.minutesLeft, 40) << "the status line and the room are told at once";
  AdjustMinutes(-15);
  EXPECT_EQ(ReadMinutesLeft(), 25);
  // 18 ticks a second for five minutes is 5400 ticks, so 25 becomes 20.
  machine.Advance(18 * 60 * 5);
  EXPECT_EQ(ReadMinutesLeft(), 20);
  // 20 less 60 leaves nothing, and the call ends inside AdjustMinutes itself, without waiting for
  // a key or for the clock to move.
  EXPECT_TRUE(Ends([] { AdjustMinutes(-60); })) << "time taken until none is left ends the call";
  EXPECT_NE(machine.sent.find("Time Limit Exceeded"), std::string::npos);
}

// --- A call out of order ---

TEST_F(DoorCallsTest, ACallBeforeTheSessionNamesTheDoorAndWhatToCallFirst) {
  gDoorProgram = "booth";
  // The first of each pair is the name as the message must give it.
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"SendText", [] { SendText("hello"); }},
      {"GetKey", [] { GetKey(); }},
      {"WaitForKey", [] { WaitForKey(); }},
      {"ReadLine", [] {
         std::string answer;
         int16_t length = 10;
         ReadLine("? ", answer, 7, 0, length);
       }},
      {"SendColourText", [] { SendColourText("{red}hi"); }},
      {"AskKey", [] { AskKey("YN"); }},
      {"InputLine", [] { InputLine("Name? ", 20); }},
      {"PageSysop", [] { PageSysop(); }},
  };
  for (const auto& [call, run] : calls) {
    // Emptied for each call, so that the single report expected below belongs to this call alone.
    machine.sysopReports.clear();
    machine.logLines.clear();
    EXPECT_TRUE(Ends(run)) << call;
    const std::string expected = "booth: " + call +
                                 " was called before the session started; call ReadDropFile, FillDoorKitTables "
                                 "and StartDoorSession first";
    // One report and no more: the call must stop at the first refusal and not go on to set off
    // another from something it uses.
    ASSERT_EQ(machine.sysopReports.size(), 1u) << call;
    EXPECT_EQ(machine.sysopReports[0], expected);
    ASSERT_FALSE(machine.logLines.empty());
    EXPECT_EQ(machine.logLines.back(), "problem: " + expected);
    EXPECT_EQ(machine.sent, "") << "nothing reaches a line that is not open";
    EXPECT_EQ(machine.endStatus, 1);
  }
}

TEST_F(DoorCallsTest, TheProgramsOwnSendsBeforeTheSessionAreLeftAlone) {
  // No door installed through InstallHostMachine: the kit's own programs and tests, whose
  // sends go as they always have.
  Ends([] { SendText("x"); });
  // An empty list passes as well. Whether the send ended anything, or something else was reported,
  // does not matter here.
  for (const std::string& report : machine.sysopReports) EXPECT_EQ(report.find("was called before"), std::string::npos);
}

using DoorCallsDeathTest = DoorCallsTest;

// EXPECT_EXIT runs the block in a child process, so taking the machine away there does not touch
// the other tests. The message is matched as a regular expression, hence the escaped brackets.
// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST_F(DoorCallsDeathTest, ACallWithNoMachineSaysToInstallOne) {
  EXPECT_EXIT(
      {
        InstallMachine(nullptr);
        TheMachine();
      },
      ::testing::ExitedWithCode(1), "the door kit was called before its machine was installed; call "
                                    "InstallHostMachine\\(argc, argv, door\\) first");
}

}  // namespace
