// The console services on the test machine: keyboard, ticks, character codes, the display
// adapter, direct screen writes, the window scroll and the number parser.
#include <gtest/gtest.h>

#include "lowlevel/console/console.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

class ConsoleTest : public KitTest {};

TEST_F(ConsoleTest, TestAltKeyAnswersZeroOnlyWhileAltIsHeld) {
  struct Case {
    uint8_t flags;
    int16_t expected;
  } cases[] = {{0, -1}, {kShiftAlt, 0}, {kShiftLeftShift, -1}, {kShiftCtrl, -1},
               {kShiftCtrl | kShiftAlt, 0}, {0x01 | kShiftLeftShift | kShiftCtrl, -1}};
  for (const Case& c : cases) {
    machine.extraShiftFlags = c.flags;
    EXPECT_EQ(TestAltKey(), c.expected) << int(c.flags);
  }
  machine.extraShiftFlags = 0;
  machine.QueueAlt(45);  // an Alt combination waiting means Alt is down
  EXPECT_EQ(TestAltKey(), 0);
}

TEST_F(ConsoleTest, BiosReadKeyTakesOneKeyAndBiosKeyWaitingLeavesIt) {
  int16_t waiting = 7;
  BiosKeyWaiting(waiting);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(BiosReadKey(), 0);

  machine.QueueKey(MakeBiosKey(30, 'a'));
  machine.QueueExtended(59);  // F1
  machine.QueueAlt(45);       // Alt-X
  machine.QueueKey(MakeBiosKey(0, 0xE1));
  machine.QueueKey(MakeBiosKey(0, 0));  // an entry with neither code reads as no key
  machine.QueueKey(MakeBiosKey(0x35, 0xFF));
  BiosKeyWaiting(waiting);
  EXPECT_EQ(waiting, -1);
  EXPECT_EQ(machine.keys.size(), 6u);
  for (int16_t expected : {97, -59, -45, 225, 0, 255}) EXPECT_EQ(BiosReadKey(), expected);
  EXPECT_TRUE(machine.keys.empty());
  BiosKeyWaiting(waiting);
  EXPECT_EQ(waiting, 0);
}

TEST_F(ConsoleTest, ReadLocalKeyGivesExtendedKeysAsNulAndScan) {
  machine.QueueText("A");
  machine.QueueExtended(72);
  EXPECT_EQ(ReadLocalKey(), "A");
  EXPECT_EQ(ReadLocalKey(), std::string("\0H", 2));
  EXPECT_EQ(ReadLocalKey(), "");
}

TEST_F(ConsoleTest, WaitTicksCountsChangesOfTheClockAsleep) {
  struct Case {
    int32_t n;
    uint32_t waited;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {-3, 3}, {-1, 1}};
  for (const Case& c : cases) {
    machine.ticks = 1000;
    machine.sleeps = 0;
    WaitTicks(c.n);
    EXPECT_EQ(machine.ticks, 1000 + c.waited) << c.n;
    // A sleep a tick, or one sleep to the wait's last tick.
    EXPECT_EQ(machine.sleeps, machine.sleepsToWakeTick ? (c.waited > 0 ? 1 : 0) : static_cast<int>(c.waited)) << c.n;
    EXPECT_EQ(BiosTicks(), machine.ticks);
  }
  // Across midnight the count starts again at 0, and that is a change like any other.
  machine.ticks = kTicksPerDay - 2;
  WaitTicks(4);
  EXPECT_EQ(machine.ticks, 2u);
  EXPECT_TRUE(machine.interrupts.empty());  // no time-slice release while waiting
}

TEST_F(ConsoleTest, CharCodeAtPositions) {
  struct Case {
    std::string text;
    int32_t position;
    int16_t expected;
  } cases[] = {{"ABC", 1, 65},  {"ABC", 3, 67}, {"ABC", 0, -1},       {"ABC", 4, -1},
               {"ABC", -1, -1}, {"", 1, -1},    {"", 0, -1},         {"", -5, -1},
               {"\xFF", 1, 255}, {std::string(1, '\0'), 1, 0}, {"ABC", INT32_MIN, -1}};
  for (const Case& c : cases) EXPECT_EQ(CharCodeAt(c.text, c.position), c.expected) << c.text << " @" << c.position;
}

TEST_F(ConsoleTest, DetectVideoAdapterGivesEachOfItsElevenAnswers) {
  struct Case {
    const char* name;
    uint8_t crt;
    bool hercules;
    uint8_t displayCode;  // 0xFF: no display-combination answer
    bool ega;
    uint8_t egaBh, egaCl;
    int16_t expected;
  } cases[] = {
      {"MDA", 0xB4, false, 0xFF, false, 0, 0, 1},
      {"Hercules", 0xB4, true, 8, true, 0, 0, 2},
      {"CGA", 0xD4, false, 0xFF, false, 0, 0, 3},
      {"EGA mono", 0xB4, false, 0xFF, true, 1, 0x09, 4},
      {"EGA colour", 0xD4, false, 0xFF, true, 0, 0x09, 5},
      {"VGA code 7 mono", 0xB4, false, 7, true, 0, 0x09, 6},
      {"VGA code 8 mono", 0xB4, false, 8, true, 0, 0x09, 6},
      {"VGA code 8 colour", 0xD4, false, 8, true, 0, 0x09, 7},
      {"MCGA mono", 0xD4, false, 0x0B, false, 0, 0, 8},
      {"MCGA colour", 0xD4, false, 0x0C, false, 0, 0, 9},
      {"EGA colour switches 6", 0xD4, false, 0xFF, true, 0, 0x06, 10},
      {"VGA code 7 colour", 0xD4, false, 7, true, 0, 0x09, 11},
      {"EGA mono switches 6, mono controller", 0xB4, false, 0xFF, true, 1, 0x06, 1},
      {"EGA mono switches 6, colour controller", 0xD4, false, 0x0B, true, 1, 0x0E, 8},
      {"display code 4, EGA colour", 0xD4, false, 4, true, 0, 0x01, 5},
  };
  for (const Case& c : cases) {
    gLowLevel = LowLevelState{};
    machine.probes.crtPortLow = c.crt;
    machine.probes.herculesToggle = c.hercules;
    machine.probes.displayCode = c.displayCode;
    machine.probes.egaBios = c.ega;
    machine.probes.egaBh = c.egaBh;
    machine.probes.egaCl = c.egaCl;
    EXPECT_EQ(DetectVideoAdapter(), c.expected) << c.name;
    // The answer is kept: asking again repeats no test, whatever the machine says now.
    machine.interrupts.clear();
    machine.probes.crtPortLow = c.crt == 0xB4 ? 0xD4 : 0xB4;
    machine.probes.displayCode = 8;
    EXPECT_EQ(DetectVideoAdapter(), c.expected) << c.name;
    EXPECT_TRUE(machine.interrupts.empty()) << c.name;
  }
}

TEST_F(ConsoleTest, VideoWriteAtTheEdgesOfTheScreen) {
  SetVideoSegment(0xB800);
  VideoWrite(std::string(80, 'x'), 25, 1, 0x1E);
  EXPECT_EQ(machine.RowText(25), std::string(80, 'x'));
  EXPECT_EQ(machine.AttrAt(25, 1), 0x1E);
  EXPECT_EQ(machine.AttrAt(25, 80), 0x1E);
  EXPECT_EQ(machine.RowTextTrimmed(24), "");

  VideoWrite("ABCDE", 1, 79, 0x4F);
  EXPECT_EQ(machine.Text(1, 79, 2), "AB");
  EXPECT_EQ(machine.Text(2, 1, 3), "CDE");
  EXPECT_EQ(machine.CharAt(2, 4), ' ');
  EXPECT_EQ(machine.AttrAt(2, 3), 0x4F);

  // The row counts modulo 256; only the attribute's low byte is stored.
  VideoWrite("R", 256 + 3, 5, 0x171);
  EXPECT_EQ(machine.CharAt(3, 5), 'R');
  EXPECT_EQ(machine.AttrAt(3, 5), 0x71);

  // A text running past the last cell stops at the end of screen memory; cells off the
  // screen before it are skipped and the rest still lands.
  VideoWrite("WXYZ", 25, 79, 0x07);
  EXPECT_EQ(machine.Text(25, 79, 2), "WX");
  VideoWrite("pq", 1, 0, 0x07);  // the cell before the screen, then row 1 column 1
  EXPECT_EQ(machine.CharAt(1, 1), 'q');
  VideoWrite(std::string(5000, 'z'), 26, 1, 0x07);  // row 26 is past the screen
  VideoWrite("n", 0, 1, 0x07);                      // row 0 is row 256: off the screen
  VideoWrite("far", INT32_MIN, INT32_MIN, 0x07);
  VideoWrite("far", INT32_MAX, INT32_MAX, 0x07);

  uint8_t before[kScreenBytes];
  std::copy(machine.screen, machine.screen + kScreenBytes, before);
  VideoWrite("", 10, 10, 0x70);
  EXPECT_TRUE(std::equal(before, before + kScreenBytes, machine.screen));
  EXPECT_EQ(machine.RowText(25).substr(0, 78), std::string(78, 'x'));
  EXPECT_EQ(machine.cursorRow, 0);  // the hardware cursor never moves
  EXPECT_EQ(machine.cursorColumn, 0);
}

TEST_F(ConsoleTest, TheFirstVideoWriteChoosesTheSegmentAndRetracePort) {
  struct Case {
    const char* name;
    bool setFirst;
    uint8_t crt;
    bool ega;
    uint16_t segment, port;
  } cases[] = {
      {"monochrome", false, 0xB4, true, 0xB000, 0},
      {"VGA", false, 0xD4, true, 0xB800, 0},
      {"CGA", false, 0xD4, false, 0xB800, 0x3DA},
      {"set before", true, 0xD4, false, 0xB000, 0},
  };
  for (const Case& c : cases) {
    gLowLevel = LowLevelState{};
    machine.probes.crtPortLow = c.crt;
    machine.probes.egaBios = c.ega;
    if (c.setFirst) SetVideoSegment(0xB000);
    VideoWrite("", 1, 1, 7);  // an empty text still chooses
    EXPECT_EQ(gLowLevel.screenSegment, c.segment) << c.name;
    EXPECT_EQ(gLowLevel.retracePort, c.port) << c.name;
    machine.probes.crtPortLow = c.crt == 0xB4 ? 0xD4 : 0xB4;
    VideoWrite("S", 1, 1, 7);  // and the choice stands
    EXPECT_EQ(gLowLevel.screenSegment, c.segment) << c.name;
    EXPECT_EQ(machine.CharAt(1, 1), 'S') << c.name;  // every segment is the one screen
  }
}

TEST_F(ConsoleTest, BiosScrollWindowMovesAndBlanksARectangle) {
  for (int row = 1; row <= 25; ++row) VideoWrite(std::string(80, static_cast<char>('A' + row - 1)), row, 1, 7);
  BiosScrollWindow(false, 1, 0x1F, 0, 0, 2, 79);  // rows 1 to 3 up by one
  EXPECT_EQ(machine.CharAt(1, 1), 'B');
  EXPECT_EQ(machine.CharAt(2, 1), 'C');
  EXPECT_EQ(machine.RowTextTrimmed(3), "");
  EXPECT_EQ(machine.AttrAt(3, 80), 0x1F);
  EXPECT_EQ(machine.CharAt(4, 1), 'D');
  BiosScrollWindow(true, 2, 0x07, 3, 10, 24, 19);  // rows 4 to 25, columns 11 to 20, down by two
  EXPECT_EQ(machine.CharAt(6, 11), 'D');
  EXPECT_EQ(machine.CharAt(6, 10), 'F');
  EXPECT_EQ(machine.CharAt(4, 11), ' ');
  EXPECT_EQ(machine.CharAt(25, 20), 'W');
  BiosScrollWindow(false, 0, 0x07, -5, -5, 99, 99);  // 0 lines blanks it all; clipped
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(machine.RowTextTrimmed(row), "") << row;
  BiosSetCursor(24, 79);
  EXPECT_EQ(machine.cursorRow, 24);
  EXPECT_EQ(machine.cursorColumn, 79);
}

TEST(ParseNumber, Table) {
  struct Case {
    std::string text;
    int32_t expected;
  } cases[] = {
      {"42", 42},
      {"   42", 42},
      {"-17", -17},
      {"12abc", 12},
      {"1 2", 1},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"- 5", 0},
      {"+5", 0},
      {"&H1F", 31},
      {"&hff", 255},
      {"&", 0},
      {"&H", 0},
      {"4294967297", 1},  // 2^32 + 1, modulo 2^32
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"&HFFFFFFFF", -1},
      {"&H123456789", 0x23456789},  // hexadecimal wraps too
      {"&XAB", 171},                // any base letter is skipped
      {"  &H10", 16},
      {"\t42", 0},  // only blanks are skipped
      {"0042", 42},
      {"&H-1", 353},  // no sign here: '-' reads as the digit 22 (22 x 16 + 1)
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.expected) << "[" << c.text << "]";
}
