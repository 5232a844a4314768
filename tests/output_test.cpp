// The bytes each display mode gets for colour and clearing, and what the local screen and
// the caller each see.
#include <ostream>
#include <string>

#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Built at run time, so it must stay above the case tables that concatenate it: such constants in
// one source file are initialised in the order they are defined.
const std::string kEsc = "\x1B";

struct ColourCase {
  const char* name;
  const char* displayMode;
  int16_t attributeBefore;
  // The attribute packs the pair as background x 16 + foreground: 11 on 1 is 27, and 7 on 1 is
  // 0x17.
  int foreground, background;
  std::string bytes;
  int16_t attributeAfter;  // what the local emulator draws with afterwards
};

// Failures name the case.
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class OutputTest : public KitTest {};

// ANSI numbers its colours in another order than the attribute does: foreground 12 is bright red
// and goes out as 31, with bold carrying the brightness, and background 1 is blue and goes out as
// 44. AVATAR sends the attribute itself as the last byte, so 12 on 1 ends in 0x1C. Plain text
// sends nothing, and its attribute stays at 7.
const ColourCase kColourCases[] = {
      {"ANSI, already current", "1", 27, 11, 1, "", 27},
      {"ANSI, bright to dim: reset, then the background again", "1", 15, 7, 1,
       kEsc + "[0m" + kEsc + "[37m" + kEsc + "[44m", 0x17},
      {"ANSI, dim to bright: bold and no background", "1", 7, 14, 0, kEsc + "[1m" + kEsc + "[33m", 14},
      {"ANSI, background alone", "1", 7, 7, 4, kEsc + "[41m", 0x47},
      {"ANSI, bright to bright keeps bold", "1", 9, 12, 0, kEsc + "[31m", 12},
      {"AVATAR", "2", 7, 12, 1, "\x16\x01\x1C", 28},
      {"AVATAR, already current", "2", 28, 12, 1, "", 28},
      {"a mode above 2 counts as AVATAR", "7", 7, 15, 7, "\x16\x01\x7F", 0x7F},
      {"plain text", "0", 7, 12, 1, "", 7},
};

class SetColourTest : public KitTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(SetColourTest, SendsWhatTheModeNeedsAndOnlyOnAChange) {
  const ColourCase& c = GetParam();
  SCOPED_TRACE(c.name);
  StartSession("1", c.displayMode);
  machine.sent.clear();
  // Set directly and after the session has started, so the starting colour is the case's own and
  // adds no bytes to those compared.
  gKit.currentAttribute = c.attributeBefore;
  SetColour(c.foreground, c.background);
  EXPECT_EQ(machine.sent, c.bytes);
  EXPECT_EQ(gKit.currentAttribute, c.attributeAfter);
}

INSTANTIATE_TEST_SUITE_P(Modes, SetColourTest, ::testing::ValuesIn(kColourCases), CaseName);

struct ClearCase {
  const char* displayMode;
  std::string bytes;
  int16_t attributeAfter;
};

// Failures name the case.
void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.displayMode; }

// The attribute afterwards depends on the clear: a form feed leaves 3, while the ANSI reset leaves
// 7.
const ClearCase kClearCases[] = {
    {"0", "\x0C", 3},
    {"1", kEsc + "[0m" + kEsc + "[2J" + kEsc + "[H", 7},  // the cursor homed on every terminal
    {"2", "\x0C", 3},
    {"5", "\x0C", 3},
};

class ClearScreenTest : public KitTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearScreenTest, SendsOneClearAndRedrawsTheStatusLine) {
  const ClearCase& c = GetParam();
  StartSession("1", c.displayMode);
  SendText("Some text");
  machine.ClearScreenCells(0x07);  // the status line gone too, to see it come back
  machine.sent.clear();
  ClearScreen();
  EXPECT_EQ(machine.sent, c.bytes);
  EXPECT_EQ(gKit.currentAttribute, c.attributeAfter);
  EXPECT_EQ(machine.RowTextTrimmed(1), "");
  // The caller's name takes 11 cells of the bottom row, from column 2.
  EXPECT_EQ(machine.Text(25, 2, 11), "Test Caller");
}

INSTANTIATE_TEST_SUITE_P(Modes, ClearScreenTest, ::testing::ValuesIn(kClearCases),
                         [](const ::testing::TestParamInfo<ClearCase>& c) {
                           // The mode's digit keeps each name unique and within the letters,
                           // digits and underscores that GoogleTest accepts.
                           return std::string("display_mode_") + c.param.displayMode;
                         });

TEST_F(OutputTest, SendLineOfAnEmptyTextSendsJustTheLineEnd) {
  StartSession("1", "1");
  machine.sent.clear();
  SendLine("");
  EXPECT_EQ(machine.sent, "\r\n");
}

TEST_F(OutputTest, ALocalSessionSendsNothingAndTheLocalScreenShowsEverything) {
  StartSession("0", "1");
  SetColour(14, 1);
  SendText("Hello");
  SendLine(" there");
  SendText("x");
  EXPECT_EQ(machine.sent, "");
  EXPECT_EQ(machine.RowTextTrimmed(1), "Hello there");
  // 14 on 1: 1 x 16 + 14 = 0x1E.
  EXPECT_EQ(machine.AttrAt(1, 1), 0x1E);
  EXPECT_EQ(machine.CharAt(2, 1), 'x');
  // The hardware cursor follows the emulator's, zero-based.
  EXPECT_EQ(machine.cursorRow, 1);
  // The line end put "x" in the first cell of row 2, so the cursor rests on the second cell, 1
  // when counted from zero.
  EXPECT_EQ(machine.cursorColumn, 1);
}

TEST_F(OutputTest, LocalWriteDrawsWithoutSendingOrMovingTheStatusLine) {
  StartSession("1", "1");
  machine.sent.clear();
  const std::string statusRow = machine.RowText(25);
  LocalWrite("Only here");
  EXPECT_EQ(machine.sent, "");
  EXPECT_EQ(machine.RowTextTrimmed(1), "Only here");
  EXPECT_EQ(machine.RowText(25), statusRow);
  EXPECT_EQ(machine.cursorRow, 0);
  // Nine characters were drawn from column 0.
  EXPECT_EQ(machine.cursorColumn, 9);
}

TEST_F(OutputTest, EveryByteReachesTheCallerUnchanged) {
  StartSession("1", "0");
  machine.sent.clear();
  std::string all;
  // Appended one at a time because a NUL, the first code here, would end a plain literal; the
  // string comparison goes by length and so covers it too.
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  SendText(all);
  EXPECT_EQ(machine.sent, all);
}

}  // namespace
