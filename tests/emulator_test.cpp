// The local screen emulator on the test machine: tables of screens grouped by behaviour,
// the same screens whatever way the input is split into texts, golden screens of real art,
// and the bounds that keep hostile AVATAR patterns from running away.
#include "doorkit/emulator/emulator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/emulator/cells.h"
#include "doorkit/emulator/pattern.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/cp437.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

// One cell that Check looks at by itself. Row and column count from 1, as in machine.CharAt. Cases
// use it for what trimmed row text cannot show: the attribute of a cell, and whether a blank was
// written with a colour or left as it was.
struct CellWant {
  int row, column;
  uint8_t character;
  int attribute;  // -1: not checked
};

// The trailing members have defaults, so a case states no more than it needs. A case that must
// turn avatar off has to fill in attribute and cells first, because aggregate initialisation goes
// by position. That is why the first AVATAR case passes 0x07 and an empty cell list before false.
struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows;  // from row 1, trailing blanks trimmed; later rows blank
  int row, column;                // the emulator's cursor afterwards
  int attribute = -1;             // currentAttribute afterwards, -1: not checked
  std::vector<CellWant> cells = {};
  bool avatar = true;
};

// Builds input from numbers so that it can hold a zero byte. Bytes({22, 8, 0, 0}) is four bytes
// long, while the same text as a plain string literal would end at the first zero. It also avoids
// hex escapes that run on into a following letter.
std::string Bytes(std::initializer_list<int> codes) {
  std::string text;
  for (int code : codes) text.push_back(static_cast<char>(code));
  return text;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class EmulatorTest : public KitTest {
 protected:
  // The test framework constructs the fixture anew for each test, so a test that feeds bytes
  // directly starts from a blank screen with AVATAR on, whatever the test before it left in the
  // global state.
  EmulatorTest() { StartFresh(true); }

  // The order matters. Assigning a new KitState overwrites the whole global, so avatarEnabled can
  // be set only after it, and ResetEmulator then runs on the finished state. The screen cells
  // belong to the machine, not to gKit, and are cleared separately to blanks in attribute 7, the
  // value the cases expect in untouched cells.
  void StartFresh(bool avatar) {
    machine.ClearScreenCells(0x07);
    gKit = KitState{};
    gKit.avatarEnabled = avatar ? 1 : 0;
    ResetEmulator();
  }

  // Hands bytes straight to EmulateChar without LocalWrite, so tests using it say nothing about
  // the hardware cursor. The cast keeps codes above 127 positive where char is signed: 0xB0
  // arrives as 176, not as -80.
  static void Feed(const std::string& bytes) {
    for (char code : bytes) EmulateChar(static_cast<uint8_t>(code));
  }

  // The screen as rows of glyphs with row numbers, and the cursor, for failure messages.
  std::string Picture() const {
    std::ostringstream out;
    for (int row = 1; row <= kScreenRows; ++row) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d|", row);
      out << number;
      for (int column = 1; column <= kScreenColumns; ++column) out << Cp437ToUtf8(machine.CharAt(row, column));
      out << "\n";
    }
    out << "cursor " << gKit.emulator.cursorRow << " " << gKit.emulator.cursorColumn
        << " attribute " << gKit.currentAttribute << "\n";
    return out.str();
  }

  // Runs one case from a fresh state and compares rows, cursor, attribute, chosen cells and the
  // cell offset. None of the checks stops the run, so one broken case reports all its differences
  // and the cases after it still run.
  void Check(const ScreenCase& c) {
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // Many cases share one test, so a plain question whether the test has failed would stay true
    // after the first bad case. Comparing the count of results before and after limits the printed
    // picture to the case that added a failure.
    const int failuresBefore = result->total_part_count();
    StartFresh(c.avatar);
    Feed(c.input);
    for (int row = 1; row <= kScreenRows; ++row) {
      // Rows past the end of the list are wanted empty, not skipped. A glyph that strays anywhere
      // on the screen, even below the window, therefore fails the case.
      const std::string want = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "";
      if (machine.RowTextTrimmed(row) != want) {
        ADD_FAILURE() << c.name << ": row " << row << " is \"" << machine.RowTextTrimmed(row)
                      << "\", wanted \"" << want << "\"";
      }
    }
    EXPECT_EQ(gKit.emulator.cursorRow, c.row) << c.name;
    EXPECT_EQ(gKit.emulator.cursorColumn, c.column) << c.name;
    if (c.attribute >= 0) {
      EXPECT_EQ(gKit.currentAttribute, c.attribute) << c.name;
    }
    for (const CellWant& cell : c.cells) {
      EXPECT_EQ(machine.CharAt(cell.row, cell.column), cell.character)
          << c.name << " at " << cell.row << "," << cell.column;
      if (cell.attribute >= 0) {
        EXPECT_EQ(machine.AttrAt(cell.row, cell.column), cell.attribute)
            << c.name << " attribute at " << cell.row << "," << cell.column;
      }
    }
    // The cursor's cell offset always follows the cursor.
    EXPECT_EQ(gKit.emulator.cellOffset,
              (gKit.emulator.cursorRow - 1) * 160 + gKit.emulator.cursorColumn * 2 - 2)
        << c.name;
    if (result->total_part_count() != failuresBefore) {
      std::fprintf(stderr, "%s:\n%s", c.name, Picture().c_str());
    }
  }

  void CheckAll(const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) Check(c);
  }
};

// One short of a full row: the next character lands in column 80, and the one after that shows
// whether the wrap took place.
const std::string k79a(79, 'a');

// The scroll case works out like this: 22 line feeds take the cursor from row 1 to row 23, 80 z
// fill that row, and the wrap scrolls the window by one. "top" is gone, the z stand in row 22 and
// the cursor is at 23,1. Tab stops are the columns divisible by 8, so a tab from column 8 goes to
// 16; twelve tabs would reach 96 and are held at 80.
std::vector<ScreenCase> TextCases() {
  return {
      {"a character in column 80 wraps at once", std::string(80, 'x'), {std::string(80, 'x')}, 2, 1},
      {"wrapping carries on on the next row", k79a + "bc", {k79a + "b", "c"}, 2, 2},
      {"the bottom row scrolls the window up",
       "top\r" + std::string(22, '\n') + std::string(80, 'z'),
       {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        std::string(80, 'z')},
       23, 1},
      {"LF keeps the column", "ab\ncd", {"ab", "  cd"}, 2, 5},
      {"CR goes to the window's left edge", "abc\rX", {"Xbc"}, 1, 2},
      {"BS in column 1 does nothing", "\b", {}, 1, 1},
      {"BS blanks the cell in the current attribute", "\x1b[44mabc\b", {"ab"}, 1, 3, 0x17,
       {{1, 3, ' ', 0x17}, {1, 2, 'b', 0x17}}},
      {"TAB from column 1 goes to column 8", "\tx", {"       x"}, 1, 9},
      {"TAB from column 8 goes to column 16", "1234567\tx", {"1234567        x"}, 1, 17},
      {"TAB from column 79 goes to column 80", std::string(78, '-') + "\tx",
       {std::string(78, '-') + " x"}, 2, 1},
      {"TAB stops at the window's right edge", Repeat("\t", 12), {}, 1, 80},
      {"FF clears the window in attribute 3 and homes", "abc\r\nde\x0c", {}, 1, 1, 3,
       {{1, 1, ' ', 3}, {23, 80, ' ', 3}, {24, 1, ' ', 7}}},
      {"BEL and other control codes are glyphs", Bytes({7, 1, 127, 0, 255}),
       {Bytes({7, 1, 127, 0, 255})}, 1, 6},
  };
}

// The less obvious rows pin down how parameters are collected. In "[;5H" the empty first one takes
// no place, so 5 becomes the row. In "[2000H" the number grows 2, 20, 200 and then takes no more:
// the next 0 ends the sequence and is drawn, and the H after it is plain text, which leaves "0H"
// and the cursor in column 3. Positions beyond the window are pulled back to its edge, row 23 or
// column 80.
std::vector<ScreenCase> CursorCases() {
  return {
      {"CUP row and column", "\x1b[10;20H", {}, 10, 20},
      {"CUP without parameters homes", "\x1b[10;20H\x1b[H", {}, 1, 1},
      {"CUP far outside stops at the window's corner", "\x1b[99;99H", {}, 23, 80},
      {"an empty parameter stores nothing", "\x1b[;5H", {}, 5, 1},
      {"zero parameters count as one", "\x1b[0;0H", {}, 1, 1},
      {"HVP is CUP", "\x1b[5;10f", {}, 5, 10},
      {"CUU on row 1 stays", "\x1b[A", {}, 1, 1},
      {"CUU by two", "\x1b[5;5H\x1b[2A", {}, 3, 5},
      {"CUD stops at the bottom row", "\x1b[30B", {}, 23, 1},
      {"CUF by five", "\x1b[5C", {}, 1, 6},
      {"CUF by zero is one", "\x1b[0C", {}, 1, 2},
      {"CUB stops at the left edge", "\x1b[5;5H\x1b[10D", {}, 5, 1},
      {"save and restore", "\x1b[5;6H\x1b[s\x1b[H\x1b[u", {}, 5, 6},
      {"a number stops growing at 199: the next digit ends it and is drawn", "\x1b[2000H",
       {"0H"}, 1, 3},
      {"a number below 199 still takes a digit", "\x1b[198;5H", {}, 23, 5},
      {"parameters past the tenth are dropped", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12H", {}, 1, 2},
      {"a private marker ends the sequence and is drawn", "\x1b[?7h", {"?7h"}, 1, 4},
      {"an unknown final byte is drawn", "\x1b[5X", {"X"}, 1, 2},
      {"ESC and another byte: the byte is drawn", "\x1b" "xy", {"xy"}, 1, 3},
      {"ESC inside a sequence starts a new one", "\x1b[5\x1b[3Cq", {"   q"}, 1, 5},
      {"a device status request draws nothing", "\x1b[6n", {}, 1, 1},
  };
}

// Attributes hold the foreground in the low three bits, bright in 0x08, the background in 0x70 and
// blink in 0x80. ANSI numbers its colours with red and blue the other way round, so 33 is stored
// as 6 and 44 as 1: "0;1;33;44" gives 6 + 8 + 0x10 = 0x1E. SGR 7 exchanges the two colours and
// leaves bright where it is, giving 0x60 + 8 + 1 = 0x69. Clearing stops at row 23, so the cell at
// 24,1 keeps attribute 7.
std::vector<ScreenCase> EraseAndColourCases() {
  return {
      {"ED clears the window in the current attribute", "\x1b[44mabc\x1b[2J", {}, 1, 1, 0x17,
       {{1, 1, ' ', 0x17}, {23, 80, ' ', 0x17}, {24, 1, ' ', 7}}},
      {"ED whatever its parameter", "abc\x1b[0J", {}, 1, 1},
      {"EL blanks from the cursor to the right edge", "abcdef\x1b[1;3H\x1b[41m\x1b[K", {"ab"}, 1,
       3, 0x47, {{1, 2, 'b', 7}, {1, 3, ' ', 0x47}, {1, 80, ' ', 0x47}}},
      {"SGR bright yellow on blue", "\x1b[0;1;33;44mX", {"X"}, 1, 2, 0x1E, {{1, 1, 'X', 0x1E}}},
      {"SGR without parameters resets", "\x1b[0;1;33;44m\x1b[m", {}, 1, 1, 0x07},
      {"SGR 7 swaps the colours, bright bit stays", "\x1b[0;1;33;44m\x1b[7m", {}, 1, 1, 0x69},
      {"SGR 7 twice swaps back", "\x1b[0;1;33;44m\x1b[7m\x1b[7m", {}, 1, 1, 0x1E},
      {"SGR blink", "\x1b[5m", {}, 1, 1, 0x87},
      {"SGR bright stays across a colour", "\x1b[1m\x1b[32m", {}, 1, 1, 0x0A},
      {"SGR background keeps blink and foreground", "\x1b[45;5m\x1b[36m", {}, 1, 1, 0xD3},
      {"SGR ignores what it does not know", "\x1b[38;48;99;4m", {}, 1, 1, 0x07},
      {"ANSI music is swallowed", "\x1b[MFT120 O3 L4 CDE\x0e", {}, 1, 1},
      {"ESC ends the music and starts a sequence", "\x1b[MFabc\x1b[1mX", {"X"}, 1, 2, 0x0F},
      {"music with parameters", "\x1b[2MFabc\x0eok", {"ok"}, 1, 3},
      {"after ESC [ M another byte is drawn", "\x1b[MX", {"X"}, 1, 2},
      {"a long tune draws nothing", "\x1b[MF" + std::string(10000, 'C') + "\x0eok", {"ok"}, 1, 3},
  };
}

// Argument order and counting show in the expected screens. ^V^J and ^V^K take lines, top, left,
// bottom, right. ^V^L and ^V^M take their height and width as one less than the area: "1, 2" from
// row 1, column 2 covers two rows and columns 2 to 4. Neither of them moves the cursor or changes
// the current attribute. In the last case the pattern 25 1 1 22 runs twice: ^Y draws one glyph,
// then the trailing ^V meets the next ^Y and starts a pattern repeat of length 1 whose count is
// the following 22, making 1 + 22 = 23 glyphs.
std::vector<ScreenCase> AvatarCases() {
  // After the five digits, ^V^H 1 2 puts the cursor on row 1, column 2. String literals in this
  // table are broken up where a hex escape is followed by a letter from A to F, since the escape
  // would otherwise swallow it: "\x1f" "A" is two characters.
  const std::string digits = "12345\x16\x08\x01\x02";  // the digits, cursor on the 2
  return {
      {"AVATAR off: ^V and ^Y are dropped", "\x16\x01\x1f" "A\x19x\x05", {"\x01\x1f" "Ax\x05"}, 1,
       6, 0x07, {}, false},
      {"^V^A sets the attribute", "\x16\x01\x1fX", {"X"}, 1, 2, 0x1F, {{1, 1, 'X', 0x1F}}},
      {"^V^B sets blink", "\x16\x02", {}, 1, 1, 0x87},
      {"^V^H row and column", Bytes({22, 8, 5, 10}), {}, 5, 10},
      {"^V^H 0 0 is row 1 column 1", Bytes({22, 8, 0, 0}), {}, 1, 1},
      {"^V^H is forced into the window", Bytes({22, 8, 99, 99}), {}, 23, 80},
      {"^V^C ^V^D ^V^E ^V^F", Bytes({22, 8, 5, 5, 22, 3, 22, 6, 22, 6, 22, 4, 22, 4, 22, 5}), {},
       6, 6},
      {"^V^C and ^V^E stop at the edges", "\x16\x03\x16\x05", {}, 1, 1},
      {"^V^G clears to the end of the line", "abcdef" + Bytes({22, 8, 1, 3, 22, 1, 0x47, 22, 7}),
       {"ab"}, 1, 3, 0x47, {{1, 3, ' ', 0x47}, {1, 80, ' ', 0x47}}},
      {"^V^N deletes the character", digits + "\x16\x0e", {"1345"}, 1, 2, -1, {{1, 80, ' ', 7}}},
      {"^V^I inserts", digits + "\x16\x09" "AB", {"1AB2345"}, 1, 4},
      {"an insertion loses the last column", k79a + "Z" + Bytes({22, 8, 1, 1, 22, 9}) + "X",
       {"X" + k79a}, 1, 2},
      {"a cursor command ends insert mode", digits + "\x16\x09" "A\x16\x06" "B", {"1A2B45"}, 1, 5},
      {"^Y repeats a character", "\x19x\x05", {"xxxxx"}, 1, 6},
      {"^Y with a count of 0 draws nothing", Bytes({25, 'x', 0}), {}, 1, 1},
      {"^Y draws control codes as glyphs", "\x19\x1b\x03", {"\x1b\x1b\x1b"}, 1, 4},
      {"^Y never inserts", digits + "\x16\x09\x19Q\x02", {"1QQ45"}, 1, 4},
      {"^Y wraps", Bytes({22, 8, 1, 79, 25, 'x', 4}), {std::string(78, ' ') + "xx", "xx"}, 2, 3},
      {"an unknown command byte is drawn", "\x16Zok", {"Zok"}, 1, 4},
      {"^V^V waits for a command again", "\x16\x16\x01\x1e", {}, 1, 1, 0x1E},
      {"^V^J scrolls an area up", "r1\r\nr2\r\nr3\r\nr4" + Bytes({22, 10, 1, 1, 1, 3, 80}),
       {"r2", "r3", "", "r4"}, 4, 3},
      {"^V^K scrolls an area down", "r1\r\nr2\r\nr3\r\nr4" + Bytes({22, 11, 1, 1, 1, 3, 80}),
       {"", "r1", "r2", "r4"}, 4, 3},
      {"^V^J with 0 lines blanks the area", "r1\r\nr2" + Bytes({22, 10, 0, 1, 1, 2, 80}), {}, 2, 3},
      {"^V^J over some columns", "abcdef\r\nghijkl" + Bytes({22, 10, 1, 1, 2, 2, 3}),
       {"ahidef", "g  jkl"}, 2, 7},
      {"^V^L clears an area from the cursor", "abcdef\r\nghijkl" + Bytes({22, 8, 1, 2, 22, 12, 0x47, 1, 2}),
       {"a   ef", "g   kl"}, 1, 2, 7, {{2, 4, ' ', 0x47}, {2, 5, 'k', 7}}},
      {"^V^M fills an area from the cursor", Bytes({22, 13, 0x1E, 0xB0, 0, 2}), {"\xb0\xb0\xb0"}, 1,
       1, 7, {{1, 3, 0xB0, 0x1E}, {2, 1, ' ', 7}}},
      {"^V^Y repeats a pattern", "\x16\x19\x02" "ab\x03", {"ababab"}, 1, 7},
      {"a pattern may hold colour codes", Bytes({22, 25, 4, 22, 1, 0x1F, 'x', 2}), {"xx"}, 1, 3,
       0x1F, {{1, 2, 'x', 0x1F}}},
      {"a group inside a pattern is expanded", "\x16\x19\x07-\x16\x19\x01=\x03+\x02",
       {"-===+-===+"}, 1, 11},
      {"a pattern of length 0 takes its count and draws nothing", Bytes({22, 25, 0, 5}) + "ok",
       {"ok"}, 1, 3},
      {"a group cut off before its bytes loses its header", Bytes({22, 25, 5, 'a', 'b', 22, 25, 7, 2}),
       {"abab"}, 1, 5},
      {"a group cut off keeps the bytes it holds", Bytes({22, 25, 6, 'a', 'b', 22, 25, 3, 'c', 2}),
       {"abcabc"}, 1, 7},
      {"a repeat formed across repetitions is drawn",
       Bytes({22, 25, 4, 25, 1, 1, 22, 2}), {std::string(23, '\x01')}, 1, 24},
  };
}

TEST_F(EmulatorTest, TextAndControlCharacters) { CheckAll(TextCases()); }
TEST_F(EmulatorTest, AnsiCursorAndSequenceEnds) { CheckAll(CursorCases()); }
TEST_F(EmulatorTest, AnsiEraseColourAndMusic) { CheckAll(EraseAndColourCases()); }
TEST_F(EmulatorTest, AvatarCommandsAndRepeats) { CheckAll(AvatarCases()); }

// What the kit sends is drawn text by text: a sequence left open at the end of one text
// goes on with the next. Every fixture, whole, byte by byte and split at every point, must
// leave the same cells, cursor and attribute.
TEST_F(EmulatorTest, SplittingTheInputIntoTextsChangesNothing) {
  std::vector<ScreenCase> all;
  for (auto group : {TextCases(), CursorCases(), EraseAndColourCases(), AvatarCases()}) {
    for (ScreenCase& c : group) all.push_back(c);
  }
  struct Result {
    std::string cells;
    int row, column, attribute;
  };
  // Each text is a LocalWrite call of its own, so parser state has to survive from one call to the
  // next. The result copies the raw screen memory, characters and attributes alike, before the
  // next run clears it.
  auto run = [&](const ScreenCase& c, const std::vector<std::string>& texts) {
    StartFresh(c.avatar);
    for (const std::string& text : texts) LocalWrite(text);
    return Result{std::string(reinterpret_cast<const char*>(machine.screen), kScreenBytes),
                  gKit.emulator.cursorRow, gKit.emulator.cursorColumn, gKit.currentAttribute};
  };
  auto same = [](const Result& a, const Result& b) {
    return a.cells == b.cells && a.row == b.row && a.column == b.column && a.attribute == b.attribute;
  };
  for (const ScreenCase& c : all) {
    if (c.input.size() > 400) continue;  // the long tune: split points add nothing there
    const Result whole = run(c, {c.input});
    std::vector<std::string> bytes;
    for (char code : c.input) bytes.emplace_back(1, code);
    EXPECT_TRUE(same(whole, run(c, bytes))) << c.name << ": byte by byte";
    // Starts at 1 and ends before the size, so neither half is empty. A one-byte input such as the
    // lone backspace has no split point and skips the loop.
    for (size_t split = 1; split < c.input.size(); ++split) {
      EXPECT_TRUE(same(whole, run(c, {c.input.substr(0, split), c.input.substr(split)})))
          << c.name << ": split at " << split;
    }
    // LocalWrite puts the hardware cursor on the emulator's cursor after every text.
    EXPECT_EQ(machine.cursorRow, gKit.emulator.cursorRow - 1) << c.name;
    // The machine counts its cursor from 0 and the emulator from 1, hence the difference. The
    // values come from the last run made for the case, as each run starts afresh.
    EXPECT_EQ(machine.cursorColumn, gKit.emulator.cursorColumn - 1) << c.name;
  }
}

// The emulator never writes outside its window and never sends anything: the status rows
// 24 and 25 survive everything that clears, scrolls, fills or moves.
TEST_F(EmulatorTest, RowsBelowTheWindowAreNeverTouched) {
  for (int column = 1; column <= 80; ++column) {
    for (int row = 24; row <= 25; ++row) {
      // Written straight into screen memory, since the emulator cannot reach these rows through
      // its window. A cell is two bytes, the character first and its attribute after it, and a row
      // is 160 bytes.
      machine.screen[((row - 1) * 80 + column - 1) * 2] = 'S';
      machine.screen[((row - 1) * 80 + column - 1) * 2 + 1] = 0x70;
    }
  }
  // Row 24 begins at byte 23 * 160 = 3680, and two rows take 320 bytes. Comparing this copy at the
  // end catches a changed attribute as well as a changed character.
  const std::string status(reinterpret_cast<const char*>(machine.screen) + 23 * 160, 320);
  Feed("\x0c\x1b[2J\x1b[99;99Hbottom row" + std::string(500, '#') + "\x1b[25;1H\x1b[K\x1b[99B");
  // The two area scrolls name row 25 as their bottom and 0 lines, which blanks the area. They
  // would wipe the status rows if the area were not cut to the window.
  Feed(Bytes({22, 8, 25, 1, 22, 7, 22, 11, 0, 1, 1, 25, 80, 22, 10, 0, 1, 1, 25, 80}));
  // From row 23, column 70, a height of 9 and a width of 20 mean ten rows of 21 columns, past both
  // the bottom and the right edge. The text inserted afterwards starts from that same cell,
  // because the clear and the fill leave the cursor alone.
  Feed(Bytes({22, 8, 23, 70, 22, 12, 0x47, 9, 20, 22, 13, 0x1F, 'F', 9, 20, 22, 9}) + "inserted");
  // 255 y and then 255 times "pq" start on the bottom row, so they wrap and scroll there again and
  // again. The closing status request is the one input here that a terminal would answer, and the
  // test wants nothing sent.
  Feed(Bytes({22, 8, 23, 1, 22, 14, 25, 'y', 255, 22, 25, 2, 'p', 'q', 255}) + "\x1b[6n");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine.screen) + 23 * 160, 320), status);
  EXPECT_EQ(gKit.emulator.cursorRow, 23);
  EXPECT_TRUE(machine.sent.empty());
}

TEST_F(EmulatorTest, AWindowKeepsEverythingInside) {
  // The arguments are left, top, right, bottom, so the window is 11 columns by 4 rows and the
  // cursor moves to its top left corner. The cell offset still counts from the screen's corner: (5
  // - 1) * 160 + 10 * 2 - 2 = 658.
  SetWindow(10, 5, 20, 8);
  EXPECT_EQ(gKit.emulator.cursorRow, 5);
  EXPECT_EQ(gKit.emulator.cursorColumn, 10);
  EXPECT_EQ(gKit.emulator.cellOffset, 4 * 160 + 18);
  Feed("abcdefghijklm");
  EXPECT_EQ(machine.Text(5, 10, 11), "abcdefghijk");
  EXPECT_EQ(machine.Text(6, 10, 2), "lm");
  Feed("\x1b[H");
  EXPECT_EQ(gKit.emulator.cursorRow, 5);
  EXPECT_EQ(gKit.emulator.cursorColumn, 10);
  // Positions count from the window's corner: row 2 becomes 5 + 2 - 1 = 6 and column 3 becomes 10
  // + 3 - 1 = 12.
  Feed("\x1b[2;3H");
  EXPECT_EQ(gKit.emulator.cursorRow, 6);
  EXPECT_EQ(gKit.emulator.cursorColumn, 12);
  Feed("\x1b[99;99H");
  EXPECT_EQ(gKit.emulator.cursorRow, 8);
  EXPECT_EQ(gKit.emulator.cursorColumn, 20);
  // 200 characters are more than the window's 44 cells, so the text has to scroll inside it. The
  // clears then run in a blue background, which would show up as an attribute other than 7 in a
  // cell outside.
  Feed(std::string(200, '*') + "\x1b[44m\x0c\x1b[2J\x1b[K");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = row >= 5 && row <= 8 && column >= 10 && column <= 20;
      if (!inside) {
        EXPECT_EQ(machine.CharAt(row, column), ' ') << row << "," << column;
        EXPECT_EQ(machine.AttrAt(row, column), 7) << row << "," << column;
      }
    }
  }
  // A window off the screen's edges is refused: the whole screen is the window instead.
  for (auto [left, top, right, bottom] :
       {std::array{0, 1, 80, 23}, std::array{1, 0, 80, 23}, std::array{1, 1, 81, 23},
        std::array{1, 1, 80, 26}, std::array{20, 1, 10, 23}, std::array{-5, -5, 80, 23}}) {
    // The refused windows have an edge below 1, a right edge past 80, a bottom past 25, or a left
    // edge beyond the right one. The window that replaces them reaches row 25, unlike the one
    // after ResetEmulator, which ends at row 23.
    SetWindow(left, top, right, bottom);
    EXPECT_EQ(gKit.emulator.windowLeft, 1);
    EXPECT_EQ(gKit.emulator.windowTop, 1);
    EXPECT_EQ(gKit.emulator.windowRight, 80);
    EXPECT_EQ(gKit.emulator.windowBottom, 25);
    EXPECT_EQ(gKit.emulator.cellOffset, 0);
  }
}

TEST_F(EmulatorTest, ResetLeavesTheParserIdleAndTheWindowAtRow23) {
  // Leaves as much state behind as one string can: a moved and saved cursor, a colour, insert
  // mode, and a pattern repeat that announced 5 bytes and got two. Had the reset kept that repeat
  // open, the "xy" fed later would be taken as pattern bytes and not appear in row 1.
  Feed("\x1b[5;5H\x1b[s\x1b[1;44m\x16\x09\x16\x19\x05" "ab");
  ResetEmulator();
  EXPECT_EQ(gKit.currentAttribute, 7);
  EXPECT_EQ(gKit.emulator.windowBottom, 23);
  EXPECT_EQ(gKit.emulator.cursorRow, 1);
  EXPECT_EQ(gKit.emulator.savedRow, 1);
  Feed("xy");
  EXPECT_EQ(machine.RowTextTrimmed(1), "xy");
  EXPECT_EQ(gKit.emulator.insertMode, 0);
}

// Nested groups grow as 255 to the power of their depth; the expansion stops at its room, and
// the replacements never write more than that room either.
TEST_F(EmulatorTest, PatternExpansionIsBounded) {
  auto expand = [](const std::string& pattern, size_t room) {
    size_t work = 0;
    return ExpandPattern(pattern, room, work);
  };
  const std::string inner = Bytes({22, 25, 1, 'x', 255});                  // 255 x
  const std::string middle = Bytes({22, 25, 5}) + inner + Bytes({255});    // 65025 x
  // The length bytes must match what they enclose: inner is 5 bytes long and middle is 3 + 5 + 1 =
  // 9. Fully expanded, outer would give 255 * 255 * 255 = 16581375 x, far more than either room
  // below.
  const std::string outer = Bytes({22, 25, 9}) + middle + Bytes({255});    // 255 x that
  EXPECT_TRUE(expand(inner, 1000) == std::string(255, 'x'));
  EXPECT_TRUE(expand(middle, 70000) == std::string(65025, 'x'));
  for (size_t room : {size_t{5000}, size_t{70000}}) {
    size_t work = 0;
    const std::string expanded = ExpandPattern(outer + "tail", room, work);
    // The output has to be a run of x alone. Reaching "tail" would mean that the groups before it
    // were skipped or cut short while the expansion went on.
    EXPECT_TRUE(!expanded.empty() && expanded == std::string(expanded.size(), 'x')) << room;
    EXPECT_LE(expanded.size(), room);
    EXPECT_LE(work, room);
  }
  EXPECT_EQ(expand(Bytes({22, 25, 1, 'x', 0}) + "y", 100), "y");
  EXPECT_EQ(expand(Bytes({22, 25, 0, 9}) + "y", 100), "y");
  EXPECT_EQ(expand(Bytes({'a', 22, 25}), 100), "a");
  // A ^V with nothing after it is no group header yet and stays in the output, while a full ^V^Y
  // without a length is dropped. The repeat formed across repetitions in AvatarCases depends on
  // that trailing ^V being kept.
  EXPECT_EQ(expand(Bytes({'a', 22}), 100), Bytes({'a', 22}));
  // A group whose copies form the same group again, larger, and nothing to draw: the
  // expansion gives up within its room instead of growing for ever.
  size_t work = 0;
  // The group holds ^V ^Y 3 and its count is the last byte, 22. Its 22 copies make 66 bytes that
  // begin with the same seven bytes again, so each replacement opens another one.
  EXPECT_TRUE(ExpandPattern(Bytes({22, 25, 3, 22, 25, 3, 22}), 1000, work).empty());
  EXPECT_LE(work, 1000u);
}

// Whatever a repeat's pattern holds, the repeat with everything it starts draws no more than
// the allowance and one step of the parser past it (at most 16 characters, a row of a plain
// repeat or a clear, each of which may scroll the window).
TEST_F(EmulatorTest, ARepeatBombDrawsAtMostTheAllowance) {
  // The overshoot permitted beyond kMaxRepeatDraw: 16 characters, each drawn at most 255 times by
  // a plain repeat, which is 4080.
  const int32_t kPiecePast = 16 * 255;
  const std::string middle = Bytes({22, 25, 5, 22, 25, 1, 'x', 255, 255});
  // The inner group is the six bytes of a cursor home, and homes itself is 3 + 6 + 1 = 10 bytes
  // long. Three of them fill the length of 30 given in the table below.
  const std::string homes = Bytes({22, 25, 6}) + "\x1b[1;1H" + Bytes({255});  // 1530 bytes
  // With cut left true, a case must use up the whole allowance. That includes the cursor homes,
  // which put no glyph on the screen: they have to be charged too, or such a pattern would not be
  // stopped.
  struct Bomb {
    const char* name;
    std::string bytes;
    bool cut = true;  // it would draw more than the allowance
  } bombs[] = {
      {"plain repeats in nested groups", Bytes({22, 25, 7, 22, 25, 3, 25, 'x', 255, 255, 255})},
      {"groups three deep", Bytes({22, 25, 13, 22, 25, 9}) + middle + Bytes({255, 255})},
      {"line feeds at the bottom", "\x1b[23H" + Bytes({22, 25, 5, 22, 25, 1, 10, 255, 255})},
      {"clears of the window", Bytes({22, 25, 5, 22, 25, 1, 12, 255, 255})},
      {"fills of the window", Bytes({22, 25, 10, 22, 25, 6, 22, 13, 0x1F, '#', 30, 90, 255, 255})},
      {"escapes that draw nothing", Bytes({22, 25, 30}) + homes + homes + homes + Bytes({255})},
      {"repeats formed across repetitions", Bytes({22, 25, 4, 25, 1, 1, 22, 255}), false},
  };
  for (const Bomb& bomb : bombs) {
    StartFresh(true);
    const uint32_t before = DrawnSoFar();
    Feed(bomb.bytes);
    // Subtracting while both values are unsigned gives the right difference even if the counter
    // wraps round in between. This tally is taken apart from repeatDrawn, so a repeat that failed
    // to charge its own counter would still be noticed.
    const int64_t tally = static_cast<int64_t>(DrawnSoFar() - before);
    if (bomb.cut) {
      EXPECT_GE(gKit.emulator.repeatDrawn, kMaxRepeatDraw) << bomb.name << ": cut";
    }
    EXPECT_LE(gKit.emulator.repeatDrawn, kMaxRepeatDraw + kPiecePast) << bomb.name;
    EXPECT_LE(tally, kMaxRepeatDraw + kPiecePast) << bomb.name;
    EXPECT_EQ(gKit.emulator.repeatDepth, 0) << bomb.name;
  }
  // Once the allowance is spent the rest is dropped, and what follows is drawn as usual.
  StartFresh(true);
  Feed(Bytes({22, 25, 7, 22, 25, 3, 25, 'x', 255, 255, 255}) + "\x1b[0m\x0c" "end");
  EXPECT_EQ(machine.RowTextTrimmed(1), "end");
  // The form feed after the colour reset clears in attribute 3 and leaves it current, so 3 is the
  // right value here, not the 7 that the reset set.
  EXPECT_EQ(gKit.currentAttribute, 3);
}

// A pattern whose repetitions keep forming new pattern repeats inside each other still
// ends, inside the outermost repeat's allowance, with the parser back in a known state.
TEST_F(EmulatorTest, RepeatsFormedInsideRepeatsEnd) {
  // Each repetition ends in ^V and begins with ^Y, so every second one starts a repeat of
  // its own whose count is the ^V of the next.
  Feed(Bytes({22, 25, 4, 25, 1, 1, 22, 255}) + "\x1b[0m\x1b[H!");
  EXPECT_EQ(gKit.emulator.repeatDepth, 0);
  EXPECT_EQ(machine.CharAt(1, 1), '!');
  // The four patterns differ from the one above in that they contain plain repeats with control
  // bytes as characters and counts. Only the return to depth 0 is checked, not where the question
  // mark lands.
  Feed(Repeat(Bytes({22, 25, 8, 25, 3, 25, 1, 22, 255, 25, 22, 255}), 4) + "\x1b[H?");
  EXPECT_EQ(gKit.emulator.repeatDepth, 0);
}

// --- Golden screens of real art ---

// Rows of glyphs and rows of attributes, each numbered, then the cursor.
std::string GoldenText(const TestMachine& m) {
  std::ostringstream out;
  char number[8];
  for (int row = 1; row <= kScreenRows; ++row) {
    std::snprintf(number, sizeof number, "%02d|", row);
    out << number;
    for (int column = 1; column <= kScreenColumns; ++column) out << Cp437ToUtf8(m.CharAt(row, column));
    out << "\n";
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    std::snprintf(number, sizeof number, "%02d|", row);
    out << number;
    for (int column = 1; column <= kScreenColumns; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", m.AttrAt(row, column));
      out << hex;
    }
    out << "\n";
  }
  out << "cursor " << gKit.emulator.cursorRow << " " << gKit.emulator.cursorColumn << "\n";
  return out.str();
}

TEST_F(EmulatorTest, RealArtMatchesItsGoldenScreen) {
  struct Golden {
    const char* art;
    const char* screen;
  } goldens[] = {
      {"ans/proboard__BBS__TXTFILES__MAIN.ANS", "proboard_main_ans.screen"},
      {"avt/sbbs__src__doors__ny2008__intro.avt", "ny2008_intro_avt.screen"},
  };
  // Set TOCSINET_UPDATE_GOLDEN=1 to write the screens afresh, after a deliberate change.
  const bool update = std::getenv("TOCSINET_UPDATE_GOLDEN") != nullptr;
  for (const Golden& g : goldens) {
    StartFresh(true);
    const std::string art = ReadWholeFile(std::string(TOCSINET_ART_DIR) + "/" + g.art);
    // Stops before the update branch, so an empty art file cannot be saved as a blank golden
    // screen.
    ASSERT_FALSE(art.empty()) << g.art;
    LocalWrite(art);
    const std::string screen = GoldenText(machine);
    const std::string path = std::string(TOCSINET_SOURCE_DIR) + "/tests/golden/" + g.screen;
    // In update mode nothing is compared: the screen just drawn becomes the expected one, so the
    // new files need looking at before they are kept.
    if (update) {
      std::ofstream(path, std::ios::binary) << screen;
      continue;
    }
    EXPECT_EQ(screen, ReadWholeFile(path)) << g.art << " differs from " << path;
  }
}

// The same pictures saved as ANSI and as AVATAR draw the same cells.
TEST_F(EmulatorTest, AnsiAndAvatarVersionsOfAPictureDrawTheSameScreen) {
  for (const char* name : {"MAIN", "INTRO", "GLOBCMD", "GOODBYE", "LOGOFF"}) {
    const std::string base = std::string(TOCSINET_ART_DIR);
    StartFresh(true);
    LocalWrite(ReadWholeFile(base + "/ans/proboard__BBS__TXTFILES__" + name + ".ANS"));
    const std::string ansi = GoldenText(machine);
    StartFresh(true);
    LocalWrite(ReadWholeFile(base + "/avt/proboard__BBS__TXTFILES__" + name + ".AVT"));
    // GoldenText includes the attributes and the final cursor position, so the two versions must
    // agree on those as well as on the glyphs.
    EXPECT_EQ(GoldenText(machine), ansi) << name;
  }
}

}  // namespace
