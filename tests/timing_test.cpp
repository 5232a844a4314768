// The session clock, the status line cells, the time field, the low-time warning, and a
// call that runs across midnight.
#include <ostream>
#include <string>
#include <vector>

#include "doorkit/chat/chat.h"
#include "doorkit/exit/exit.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Checks how a call's time is counted, shown on the status line and brought to an end. A test
// starts a session on the test machine, moves either the session's start or the machine's ticks,
// calls TimeCheck, and then reads row 25, the bytes sent or the end status. The session lives in
// the global gKit, so a session must be started before its clock or flags are changed. The status
// line and midnight tests run from tables, whose expected rows are built with Place or written as
// time fields.
constexpr uint8_t kStatusColour = 27;

// Puts the session clock where remaining kit seconds are left at the next check.
void LeaveRemaining(int32_t remaining) {
  // Works backwards from remaining = limit - (clock - start). With a limit of 10800 and 119
  // wanted, the start goes 10681 seconds before now. The limit must already be set, and a negative
  // value puts the call past its end.
  gKit.sessionStartSeconds = SessionClock() - (gKit.timeLimitSeconds - remaining);
}

// Reads message 29 from gKit at the moment of the call, so it follows the messages of the running
// session.
std::string Warning() { return "\x07\r\n" + gKit.messages[29] + "\r\n"; }

// The time field as it reads from column 72 to the end of the row.
std::string TimeField(const TestMachine& machine) { return machine.RowText(25).substr(71); }

class TimingTest : public KitTest {};

struct StatusCase {
  const char* name;
  const char* port;
  // Changes the messages and settings the session is started with, so one table can cover both.
  std::function<void(KitMessages&, KitSettings&)> adjust;
  std::string row24;  // trimmed
  std::string row25;  // trimmed
  uint8_t attribute24, attribute25;  // at column 1
};

// Failures name the case.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// Writes text over a row at a column counted from 1, padding a short row with blanks and then
// trimming the end. Calls nest from the inside out, so a later field overwrites an earlier one: a
// 60-letter name at column 2 reaches column 61, and "Local Mode" at 42 replaces its letters up to
// column 51.
std::string Place(std::string row, int column, const std::string& text) {
  if (row.size() < static_cast<std::size_t>(column - 1 + text.size())) row.resize(column - 1 + text.size(), ' ');
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Fills its own set of messages because the table below is built before any test has started a
// session.
std::string Banner() {
  KitMessages messages;
  FillProgramKitMessages(messages);
  std::string banner = messages[24];
  while (!banner.empty() && banner.back() == ' ') banner.pop_back();
  return banner;
}

// Must stand before kStatusCases, which copies it while the file's globals are initialised in
// order. The nine characters of " 180 min." fill columns 72 to 80.
const std::string kLocalRow = Place(Place(Place("", 2, "Test Caller"), 42, "Local Mode"), 72, " 180 min.");

const StatusCase kStatusCases[] = {
    {"a fresh local call", "0", [](KitMessages&, KitSettings&) {}, Banner(), kLocalRow,
     kStatusColour, kStatusColour},
    {"a remote call shows the connection", "1", [](KitMessages&, KitSettings&) {}, Banner(),
     Place(Place(Place("", 2, "Test Caller"), 42, "38400 Baud"), 72, " 180 min."), kStatusColour,
     kStatusColour},
    {"last text row 24: row 25 alone, no banner", "0", [](KitMessages&, KitSettings& s) { s[6] = 24; },
     "", kLocalRow, 0x07, kStatusColour},
    {"last text row 25: no status area, the fields still on row 25", "0",
     [](KitMessages&, KitSettings& s) { s[6] = 25; }, "", kLocalRow, 0x07, 0x07},
    {"status line switched off", "0", [](KitMessages&, KitSettings& s) { s[17] = 0; }, "", "", 0x07,
     0x07},
    {"time display off shows Paused", "0", [](KitMessages&, KitSettings& s) { s[9] = 2; }, Banner(),
     Place(Place(Place("", 2, "Test Caller"), 42, "Local Mode"), 72, " Paused"), kStatusColour,
     kStatusColour},
    {"a long name runs under the connection field", "0",
     [](KitMessages& m, KitSettings&) { m[30] = std::string(60, 'N'); }, Banner(),
     Place(Place(Place("", 2, std::string(60, 'N')), 42, "Local Mode"), 72, " 180 min."),
     kStatusColour, kStatusColour},
    {"the connection column is a setting", "0", [](KitMessages&, KitSettings& s) { s[18] = 30; },
     Banner(), Place(Place(Place("", 2, "Test Caller"), 30, "Local Mode"), 72, " 180 min."),
     kStatusColour, kStatusColour},
};

class StatusLineTest : public KitTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, DrawsItsCellsInTheStatusColour) {
  const StatusCase& c = GetParam();
  SCOPED_TRACE(c.name);
  StartSessionWith(c.adjust, c.port);
  EXPECT_EQ(machine.RowTextTrimmed(24), c.row24);
  EXPECT_EQ(machine.RowTextTrimmed(25), c.row25);
  // Column 1 lies before the name, so it shows whether the whole row was coloured or only the
  // fields: with last text row 25 it stays 0x07 while the fields below have the status colour.
  EXPECT_EQ(machine.AttrAt(24, 1), c.attribute24);
  EXPECT_EQ(machine.AttrAt(25, 1), c.attribute25);
  // Every written cell of row 25 is in the status colour (column 2 always holds the name
  // when there is a status line).
  if (!c.row25.empty()) {
    EXPECT_EQ(machine.AttrAt(25, 2), kStatusColour);
    // Column 80 is the last cell of the time field, and is coloured even where " Paused" leaves it
    // blank.
    EXPECT_EQ(machine.AttrAt(25, 80), kStatusColour);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StatusLineTest, ::testing::ValuesIn(kStatusCases), CaseName);

TEST_F(TimingTest, TheTimeFieldShowsTheMinutesLeftRoundedUp) {
  StartSession("1", "1");
  struct FieldCase {
    int32_t remaining;
    std::string field;
  };
  // The expected minutes are remaining / 60 + 1 in whole numbers, so an exact minute counts as the
  // next one: 119 gives 1 + 1 = 2, but 120 gives 2 + 1 = 3.
  const FieldCase cases[] = {
      {10799, " 180 min."}, {6000, " 101 min."}, {121, " 3 min."}, {120, " 3 min."},
      {119, " 2 min."},     {60, " 2 min."},     {59, " 1 min."},  {1, " 1 min."},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.remaining);
    gKit.timeWarningGiven = 1;  // the warning has its own test
    LeaveRemaining(c.remaining);
    TimeCheck(1);
    std::string shown = TimeField(machine);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, c.field);
  }
}

TEST_F(TimingTest, TheLowTimeWarningComesOnceBelowTheThreshold) {
  StartSession("1", "1");
  // Drops what start-up sent, so that the comparisons below see the warning alone.
  machine.sent.clear();
  // The threshold itself, 120, does not warn; the first value below it does.
  for (int32_t remaining : {300, 121, 120}) {
    LeaveRemaining(remaining);
    TimeCheck(0);
  }
  EXPECT_EQ(machine.sent, "");
  LeaveRemaining(119);
  TimeCheck(0);
  EXPECT_EQ(machine.sent, Warning());
  EXPECT_EQ(TimeField(machine).substr(0, 7), " 2 min.");
  // Going down and back up to 119 must not warn again, since the flag stays set.
  for (int32_t remaining : {118, 60, 119, 2}) {
    LeaveRemaining(remaining);
    TimeCheck(0);
  }
  EXPECT_EQ(machine.sent, Warning());
  // The sysop's Alt-equals clears the flag: the warning can come again.
  gKit.timeWarningGiven = 0;
  // Two seconds are still left from the last round, so this check warns at once.
  TimeCheck(0);
  EXPECT_EQ(machine.sent, Warning() + Warning());
}

TEST_F(TimingTest, NoWarningWithAThresholdOfZeroAndTheLimitStillEnds) {
  StartSessionWith([](KitMessages&, KitSettings& s) { s[13] = 0; }, "1", "1");
  machine.sent.clear();
  LeaveRemaining(1);
  TimeCheck(0);
  EXPECT_EQ(machine.sent, "");
  // One second left keeps the call alive; zero ends it.
  LeaveRemaining(0);
  EXPECT_TRUE(Ends([] { TimeCheck(0); }));
  EXPECT_EQ(machine.endStatus, 0);
}

TEST_F(TimingTest, TimeThatRunsOutBetweenChecksEndsWithoutTheWarning) {
  StartSession("1", "1");
  LeaveRemaining(500);
  TimeCheck(0);
  machine.sent.clear();
  // Jumps from 500 seconds to 40 past the end, so no check ever falls in the warning range. Only
  // the end message, 19, may be sent.
  LeaveRemaining(-40);
  EXPECT_TRUE(Ends([] { TimeCheck(0); }));
  EXPECT_EQ(machine.sent.find(gKit.messages[29]), std::string::npos);
  EXPECT_NE(machine.sent.find(gKit.messages[19]), std::string::npos);
}

TEST_F(TimingTest, WithTheStatusLineOffTheCallStillEnds) {
  StartSessionWith([](KitMessages&, KitSettings& s) { s[17] = 0; }, "1", "1");
  machine.sent.clear();
  // Below the threshold, so two checks in different modes must still give a single warning, with
  // row 25 left blank.
  LeaveRemaining(100);
  TimeCheck(1);
  TimeCheck(0);
  EXPECT_EQ(machine.sent, Warning());
  EXPECT_EQ(machine.RowTextTrimmed(25), "");
  LeaveRemaining(0);
  EXPECT_TRUE(Ends([] { TimeCheck(0); }));
}

TEST_F(TimingTest, PausedTimeStillRunsOut) {
  StartSessionWith([](KitMessages&, KitSettings& s) { s[9] = 2; }, "1", "1");
  LeaveRemaining(30);
  TimeCheck(0);
  // All nine cells are compared: the two blanks after " Paused" show that nothing of a longer
  // minutes text remains.
  EXPECT_EQ(machine.Text(25, 72, 9), " Paused  ");
  LeaveRemaining(0);
  EXPECT_TRUE(Ends([] { TimeCheck(0); }));
}

TEST_F(TimingTest, AnAllowanceOfZeroEndsInsideStartUp) {
  // The end comes from within StartSession, so the start itself has to run inside Ends.
  EXPECT_TRUE(Ends([&] { StartSession("1", "1", "0"); }));
  EXPECT_EQ(machine.endStatus, 0);
  EXPECT_NE(machine.sent.find(gKit.messages[19]), std::string::npos);
  // Start-up never got as far as clearing the caller's screen.
  EXPECT_EQ(machine.sent.find("\x1B[2J"), std::string::npos);
  EXPECT_EQ(machine.dtrChanges, (std::vector<int>{0, 1}));
}

TEST_F(TimingTest, ModesOtherThanZeroAndOneDoNothing) {
  StartSession("1", "1");
  // With no time left, a mode that did any checking would end the call.
  LeaveRemaining(0);
  const std::string before = machine.RowText(25);
  EXPECT_FALSE(Ends([] { TimeCheck(2); }));
  EXPECT_FALSE(Ends([] { TimeCheck(-1); }));
  EXPECT_EQ(machine.RowText(25), before);
}

TEST_F(TimingTest, AHugeAllowanceIsNotTurnedNegative) {
  // 40 million minutes do not fit 32 bits as kit seconds.
  EXPECT_FALSE(Ends([&] { StartSession("1", "1", "40000000"); }));
  // 40,000,000 * 60 is 2,400,000,000, above the signed 32-bit limit of 2,147,483,647; wrapped, it
  // would be -1,894,967,296 and the call would end at once.
  EXPECT_GT(gKit.timeLimitSeconds, 0);
}

// The clock: where the call starts, how the tick count moves before each check, and how
// often the sysop pressed Alt-equals before and after.
struct ClockCase {
  const char* name;
  uint32_t startTicks;
  int altEqualsBefore;
  int32_t stepTicks;  // negative: the wall clock set back
  int steps;
  int altEqualsAfter;
  std::string field;
};

// Failures name the case.
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

// A kit second is 18 ticks, so five minutes are 5400 ticks.
constexpr uint32_t kFiveMinutesBeforeMidnight = kTicksPerDay - 18 * 300;
constexpr uint32_t kOneMinuteBeforeMidnight = kTicksPerDay - 18 * 60;
constexpr uint32_t kNoon = kTicksPerDay / 2;

// The fields follow from the 180-minute allowance: 180 - 10 = 170, and 180 - 2 + 10 = 188 with ten
// presses of Alt-equals. Setting the clock back 65520 ticks gives 3640 seconds, so 14440 are left,
// shown as 240 + 1 = 241. The first two cases pass the same 10800 ticks, in one step or in 600.
const ClockCase kClockCases[] = {
    {"ten minutes across midnight, one check", kFiveMinutesBeforeMidnight, 0, 18 * 600, 1, 0, " 170 min."},
    {"ten minutes across midnight, a check every second", kFiveMinutesBeforeMidnight, 0, 18, 600, 0,
     " 170 min."},
    {"Alt-equals after midnight takes elapsed below zero", kOneMinuteBeforeMidnight, 0, 18 * 120, 1,
     10, " 188 min."},
    {"Alt-equals before midnight still counts after it", kOneMinuteBeforeMidnight, 10, 18 * 120, 1, 0,
     " 188 min."},
    {"a clock set back an hour at noon is no midnight", kNoon, 0, -65520, 1, 0, " 241 min."},
    {"no midnight: an ordinary hour", kNoon, 0, 18 * 3600, 1, 0, " 120 min."},
};

class ClockTest : public KitTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTest, TheCallNeitherGainsADayNorLosesItsTime) {
  const ClockCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // Set before the session starts, because the start time is taken from these ticks.
  machine.ticks = c.startTicks;
  StartSession("1", "1");
  gKit.timeWarningGiven = 1;
  // As the sysop's Alt-equals key does.
  for (int i = 0; i < c.altEqualsBefore; ++i) gKit.sessionStartSeconds += 60;
  bool ended = Ends([&] {
    for (int i = 0; i < c.steps; ++i) {
      if (c.stepTicks >= 0) {
        machine.Advance(static_cast<uint32_t>(c.stepTicks));
      } else {
        // The step is negated before the cast, so that an unsigned amount is subtracted.
        machine.ticks -= static_cast<uint32_t>(-c.stepTicks);
      }
      TimeCheck(0);
    }
    for (int i = 0; i < c.altEqualsAfter; ++i) gKit.sessionStartSeconds += 60;
    // Checks once more so that the field takes in the presses made after the last step.
    TimeCheck(1);
  });
  EXPECT_FALSE(ended);
  EXPECT_EQ(TimeField(machine).substr(0, 9), c.field);
}

INSTANTIATE_TEST_SUITE_P(Midnight, ClockTest, ::testing::ValuesIn(kClockCases), CaseName);

TEST_F(TimingTest, ElapsedBelowZeroAcrossMidnightIsUsedAsItIs) {
  machine.ticks = kOneMinuteBeforeMidnight;
  StartSession("1", "1");
  machine.Advance(18 * 120);
  // Ten minutes given against two passed leave elapsed time negative, which must not be taken for
  // a crossing of midnight.
  for (int i = 0; i < 10; ++i) gKit.sessionStartSeconds += 60;
  EXPECT_LT(SessionClock() - gKit.sessionStartSeconds, 0);
  EXPECT_FALSE(Ends([] { TimeCheck(0); }));
}

TEST_F(TimingTest, AFiveMinuteCallAcrossMidnightEndsAfterFiveMinutes) {
  machine.ticks = kOneMinuteBeforeMidnight;
  StartSession("1", "1", "5");
  int seconds = 0;
  bool ended = Ends([&] {
    // The bound makes a call that never ends fail the test instead of looping for ever. The
    // counter is declared outside the lambda so that it keeps the index of the check that ended
    // the call; the number of checks is one more.
    for (; seconds < 2000; ++seconds) {
      machine.Advance(18);
      TimeCheck(0);
    }
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(machine.endStatus, 0);
  // The first check after the start already counts one second; the short last kit second
  // of the day (two ticks) may make the end one check later.
  EXPECT_GE(seconds + 1, 299);
  EXPECT_LE(seconds + 1, 300);
}

}  // namespace

// A child program (the sysop's shell, a noise maker) has the machine while the caller's
// time goes on: the room's minutes and, where the status line is on the screen, the time
// field follow the clock the child moves, a minute at a time; the limit waits for the time
// check after the child, which ends the call.
class TimeWhileChildRunsTest : public TimingTest {
 protected:
  static constexpr uint32_t kKitMinute = 60 * 18;
  // Each minute of the child's, what the room was told and the time field read.
  struct Seen {
    std::vector<int32_t> minutes;
    std::vector<std::string> fields;
  };
  // A child that runs the given kit minutes, looking at the door each minute.
  void RunChildFor(int childMinutes, Seen& seen) {
    machine.onCommand = [this, childMinutes, &seen](const std::string&) {
      for (int minute = 0; minute < childMinutes; ++minute) {
        machine.Advance(kKitMinute);
        seen.minutes.push_back(machine.minutesLeft);
        seen.fields.push_back(TimeField(machine).substr(0, 5));
      }
      return 0;
    };
  }
};

TEST_F(TimeWhileChildRunsTest, TheNoiseMakersScreenKeepsItsTimeField) {
  StartSession("1", "1", "10");
  Seen seen;
  RunChildFor(3, seen);
  EXPECT_EQ(TimeField(machine).substr(0, 4), " 10 ");
  EXPECT_FALSE(Ends([] { CurrentMachine().RunCommand("BEEP.EXE"); }));
  EXPECT_EQ(seen.minutes, (std::vector<int32_t>{9, 8, 7}));
  EXPECT_EQ(seen.fields, (std::vector<std::string>{" 9 mi", " 8 mi", " 7 mi"}));
}

TEST_F(TimeWhileChildRunsTest, TheShellsScreenIsLeftAloneAndTheRoomCounts) {
  StartSession("1", "1", "10");
  Seen seen;
  RunChildFor(3, seen);
  EXPECT_FALSE(Ends([] { SysopShell(); }));
  EXPECT_EQ(seen.minutes, (std::vector<int32_t>{9, 8, 7}));
  EXPECT_EQ(seen.fields, std::vector<std::string>(3, "     ")) << "the shell has the status rows";
  EXPECT_EQ(TimeField(machine).substr(0, 4), " 7 m") << "the status line back, with the minutes as they are";
}

TEST_F(TimeWhileChildRunsTest, TimeUsedUpInTheShellEndsTheCallOnceTheShellReturns) {
  StartSession("1", "1", "2");
  machine.sent.clear();
  Seen seen;
  bool endedInside = false;
  machine.onCommand = [&](const std::string&) {
    // Two minutes and a half: the allowance goes in the middle of the shell.
    endedInside = Ends([&] { machine.Advance(5 * kKitMinute / 2); });
    seen.minutes.push_back(machine.minutesLeft);
    return 0;
  };
  EXPECT_TRUE(Ends([] { SysopShell(); }));
  EXPECT_FALSE(endedInside) << "the sysop's shell is cut short";
  EXPECT_EQ(seen.minutes, std::vector<int32_t>{0});
  EXPECT_NE(machine.sent.find(gKit.messages[19]), std::string::npos) << machine.sent;
  EXPECT_EQ(machine.sent.find("Returned from DOS"), std::string::npos) << machine.sent;
}
