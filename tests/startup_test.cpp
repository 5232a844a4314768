// The kit's start-up on each of its branches (local, FOSSIL, its own driver, DESQview, the
// adapters), its order, and the input purge.
#include <ostream>
#include <string>
#include <vector>

#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"
#include "tests/support/recording_machine.h"

using namespace tocsinet;

namespace {

class StartupTest : public RecordingKitTest {};

struct LineCase {
  const char* name;
  const char* port;
  // On a real port, 0 lets startup look for a FOSSIL driver first; 1 goes straight to the kit's
  // own driver.
  int16_t commModeAsked;
  // Loaded does not mean asked: the local row and the last row both have a driver present and
  // still expect no probe.
  bool fossilLoaded;
  std::vector<std::string> lineLog;
  int16_t commMode, irq;
  bool fossilProbed;
  std::string connectionShown;  // at row 25, column 42
};

// Failures name the case.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const LineCase kLineCases[] = {
    {"a local session", "0", 0, true, {"open 0 irq=0 hs=0 fossil=0"}, kCommLocal, 0, false, "Local Mode"},
    {"a FOSSIL driver answers", "2", 0, true, {"open 2 irq=0 hs=2 fossil=1", "watch 1"}, kCommFossil,
     0x1954, true, "38400 Baud (Fossil)"},
    {"no FOSSIL: the kit's own driver", "1", 0, false, {"open 1 irq=0 hs=2 fossil=0", "watch 1"},
     kCommOwnDriver, 0, true, "38400 Baud"},
    {"the own driver asked for: no probe although a FOSSIL is loaded", "3", 1, true,
     {"open 3 irq=0 hs=2 fossil=0", "watch 1"}, kCommOwnDriver, 0, false, "38400 Baud"},
};

class StartupLineTest : public StartupTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StartupLineTest, OpensTheLineTheWayTheSessionNeeds) {
  const LineCase& c = GetParam();
  SCOPED_TRACE(c.name);
  m.probes.fossil = c.fossilLoaded;
  StartAnswer answer = StartSessionWith([](KitMessages&, KitSettings&) {}, c.port, "1", "180", c.commModeAsked);
  EXPECT_EQ(m.lineLog, c.lineLog);
  EXPECT_EQ(answer.commMode, c.commMode);
  EXPECT_EQ(gKit.commMode, c.commMode);
  EXPECT_EQ(answer.irq, c.irq);
  EXPECT_EQ(gKit.localMode, std::string(c.port) == "0" ? 1 : 0);
  const std::vector<Registers> probes = m.CallsOf(0x14, 0x04);
  if (c.fossilProbed) {
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].bx, 0);
    EXPECT_EQ(probes[0].dx, ParseNumber(c.port) - 1);  // FOSSIL ports count from 0
  } else {
    EXPECT_TRUE(probes.empty());
  }
  // Reads only as many cells as the expected text has: "38400 Baud" compares 10 cells and would
  // also match a row showing "38400 Baud (Fossil)". The whole-string check of message 32 below
  // tells those two apart.
  EXPECT_EQ(m.Text(25, 42, static_cast<int>(c.connectionShown.size())), c.connectionShown);
  // A local session shows "Local Mode" on the row while message 32 keeps the speed text; on a real
  // port the two are the same.
  EXPECT_EQ(gKit.messages[32], c.connectionShown == "Local Mode" ? "38400 Baud" : c.connectionShown);
}

// CaseName turns spaces and punctuation into '_', so "no FOSSIL: the kit's own driver" becomes
// no_FOSSIL__the_kit_s_own_driver. gtest needs unique names, so two rows must differ in more than
// punctuation.
INSTANTIATE_TEST_SUITE_P(Lines, StartupLineTest, ::testing::ValuesIn(kLineCases), CaseName);

struct ScreenCase {
  const char* name;
  uint16_t desqviewBx;
  uint8_t crtPortLow;
  uint8_t displayCode;
  bool egaBios;
  uint16_t segment;
  int16_t desqviewPresent;
};

// Failures name the case.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// 0002h must pass although it is numerically below the refused 0100h, so a plain "at least"
// comparison of BX cannot satisfy this table.
const ScreenCase kScreenCases[] = {
    {"DESQview answering 0002h", 0x0002, 0xD4, 8, true, 0x1234, 1},
    {"DESQview 2.00", 0x0200, 0xD4, 8, true, 0x1234, 1},
    {"DESQview answering 0100h is too old", 0x0100, 0xD4, 8, true, 0xB800, 0},
    {"FFFFh is below 2.00 as a signed number", 0xFFFF, 0xD4, 8, true, 0xB800, 0},
    {"no DESQview, a VGA", 0, 0xD4, 8, true, 0xB800, 0},
    {"no DESQview, a monochrome adapter", 0, 0xB4, 0xFF, false, 0xB000, 0},
};

class StartupScreenTest : public StartupTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(StartupScreenTest, ChoosesTheScreenMemory) {
  const ScreenCase& c = GetParam();
  SCOPED_TRACE(c.name);
  m.probes.desqviewBx = c.desqviewBx;
  m.probes.desqviewShadow = 0x1234;
  m.probes.crtPortLow = c.crtPortLow;
  m.probes.displayCode = c.displayCode;
  m.probes.egaBios = c.egaBios;
  StartSession("1", "1");
  EXPECT_EQ(gKit.videoSegment, c.segment);
  EXPECT_EQ(gLowLevel.screenSegment, c.segment);
  EXPECT_EQ(gKit.desqviewPresent, c.desqviewPresent);
  // Selects by interrupt number and the high byte of AX, so both 2B01h and 2B02h are found here.
  const std::vector<Registers> calls = m.CallsOf(0x21, 0x2B);
  // The second call, 2B02h, is made only once the first answer has been accepted as a DESQview.
  ASSERT_EQ(calls.size(), c.desqviewPresent != 0 ? 2u : 1u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].ax, i == 0 ? 0x2B01 : 0x2B02);
    EXPECT_EQ(calls[i].cx, 0x4445);
    EXPECT_EQ(calls[i].dx, 0x5351);
  }
  EXPECT_EQ(calls[0].bx, 0);
  // DESQview's buffer makes the adapter tests unnecessary.
  EXPECT_EQ(m.CallsOf(0x10, 0x1A).empty(), c.desqviewPresent != 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupScreenTest, ::testing::ValuesIn(kScreenCases), CaseName);

TEST_F(StartupTest, RunsItsStepsInOrderAndLeavesBothScreensClear) {
  m.probes.fossil = true;
  // The odd attribute here and the '#' in every cell make sure that blank rows and 07h at the end
  // come from startup's own clear.
  m.ClearScreenCells(0x4F);
  for (int row = 1; row <= 25; ++row) {
    // A cell is two bytes, the character first: row 25, column 80 is at (24 * 80 + 79) * 2 = 3998,
    // and its attribute follows at 3999.
    for (int column = 1; column <= 80; ++column) m.screen[((row - 1) * 80 + column - 1) * 2] = '#';
  }
  m.QueueText("typed ahead");
  StartSessionWith([](KitMessages&, KitSettings&) {}, "1", "1", "180", 0);
  // The probes in order: multitasker, DESQview, adapter, FOSSIL.
  std::vector<std::string> order;
  for (const std::string& call : m.interrupts) {
    // Every interrupt 10h call is kept, however many the adapter tests make, so the checks below
    // look only at the first and last entries.
    if (call == "21 2B01" || call == "14 0400" || call.rfind("10 ", 0) == 0) order.push_back(call);
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "21 2B01");
  EXPECT_EQ(order.back(), "14 0400");
  // Only the clear went to the caller; the keys typed ahead are still there for the door.
  EXPECT_EQ(m.sent, "\x1B[0m\x1B[2J\x1B[H");
  EXPECT_EQ(m.keys.size(), 11u);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(m.RowTextTrimmed(row), "") << row;
  EXPECT_EQ(m.AttrAt(1, 1), 0x07);
  EXPECT_EQ(m.Text(25, 2, 11), "Test Caller");
  EXPECT_EQ(gKit.emulator.cursorRow, 1);
  EXPECT_EQ(gKit.emulator.cursorColumn, 1);
  EXPECT_EQ(gKit.currentAttribute, 7);
  // The machine's cursor counts from 0 and the emulator's from 1, so both pairs name the top left
  // corner.
  EXPECT_EQ(m.cursorRow, 0);
  EXPECT_EQ(m.cursorColumn, 0);
  // The settings the kit copied.
  EXPECT_EQ(gKit.inactivitySeconds, 999);
  EXPECT_EQ(gKit.lastTextRow, 23);
  EXPECT_EQ(gKit.displayMode, kDisplayAnsi);
  EXPECT_EQ(gKit.timeLimitSeconds, 180 * 60);
  // The start is set one second behind the clock. The equality holds only while the clock still
  // reads the same second as during startup.
  EXPECT_EQ(gKit.sessionStartSeconds, ReadKitClock() - 1);
  EXPECT_EQ(gKit.timeWarningGiven, 0);
}

TEST_F(StartupTest, TheProgramsTablesChangedLaterDoNotReachTheKit) {
  KitMessages messages;
  KitSettings settings{};
  FillSessionTables(messages, settings, "0", "1", "180");
  messages[30] = "First Name";
  int16_t commMode = 0, irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
  messages[30] = "Changed";
  settings[17] = 0;
  settings[8] = 0x4E;
  // The old values must survive in gKit; if it referred to the caller's tables, the three
  // assignments above would show through here.
  EXPECT_EQ(gKit.messages[30], "First Name");
  EXPECT_EQ(gKit.settings[17], 1);
  EXPECT_EQ(gKit.settings[8], 27);
}

TEST_F(StartupTest, APlainTextOrAvatarSessionStartsInCyan) {
  for (const char* mode : {"0", "2"}) {
    SCOPED_TRACE(mode);
    // Both modes run on the same machine within one test, so the kit state and the sent bytes of
    // the first pass must go before the second starts.
    gKit = KitState{};
    m.sent.clear();
    StartSession("1", mode);
    EXPECT_EQ(m.sent, "\x0C");
    EXPECT_EQ(gKit.currentAttribute, 3);
  }
}

struct PurgeCase {
  const char* name;
  const char* port;
  bool fossilLoaded;
  size_t fossilPurges;
  std::vector<std::string> lineLog;
};

// Failures name the case.
void PrintTo(const PurgeCase& c, std::ostream* out) { *out << c.name; }

const PurgeCase kPurgeCases[] = {
    {"local: the keyboard alone", "0", false, 0, {}},
    {"FOSSIL: its purge call", "2", true, 1, {}},
    {"own driver: the driver's purge", "1", false, 0, {"purge"}},
};

class PurgeInputTest : public StartupTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeInputTest, DiscardsWhatWaitsOnBothSides) {
  const PurgeCase& c = GetParam();
  SCOPED_TRACE(c.name);
  m.probes.fossil = c.fossilLoaded;
  StartSession(c.port, "1");
  // Starting on a real port has already logged "open" and "watch" entries, and startup has made
  // interrupts of its own; left in place, they would be counted as the purge's.
  m.lineLog.clear();
  m.ForgetHistory();
  m.QueueText("ab");
  m.QueueExtended(59);  // F1
  m.QueueAlt(45);       // Alt-X: purged like any key, never run
  m.QueueText("c");
  m.FeedCaller("caller");
  PurgeInput();
  EXPECT_TRUE(m.keys.empty());
  EXPECT_EQ(m.lineLog, c.lineLog);
  const std::vector<Registers> purges = m.CallsOf(0x14, 0x0A);
  ASSERT_EQ(purges.size(), c.fossilPurges);
  if (!purges.empty()) {
    // Port "2" in the table is 1 here, as FOSSIL numbers its ports from 0.
    EXPECT_EQ(purges[0].dx, 1);
  }
  // With no line, the purge must empty the keyboard without a single interrupt.
  if (std::string(c.port) == "0") {
    EXPECT_TRUE(m.interruptCalls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PurgeInputTest, ::testing::ValuesIn(kPurgeCases), CaseName);

}  // namespace
