// Owns: the session clock with its midnight correction, the time field, the time limit,
// the low-time warning and the status line drawn straight into screen memory.
// Does not own: what the ends do (doorkit/exit) or the sysop's time keys (doorkit/input),
// which move sessionStartSeconds by a minute.
#include "doorkit/timing/timing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "doorkit/exit/exit.h"
#include "doorkit/exit/exit_hooks.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"
#include "lowlevel/multitasker/multitasker.h"

namespace tocsinet {

namespace {

// The raw reading drops by a whole day at midnight. A drop of less than half a day cannot
// be midnight between two readings taken close together; it is the wall clock being set
// back (a daylight-saving change, a time server's step), and counting a day for it would
// hand the caller a day's allowance.
constexpr int32_t kMidnightTolerance = kKitSecondsPerDay / 2;

constexpr int kStatusRow = 25;
constexpr int kTimeFieldColumn = 72;
constexpr int kNameColumn = 2;

int StatusColour() { return gKit.settings[8]; }

bool StatusLineShown() { return gKit.settings[17] != 0; }

// BASIC's STR$: a leading blank for a number that is not negative.
std::string NumberText(int64_t number) {
  std::string digits = std::to_string(number);
  return number < 0 ? digits : " " + digits;
}

// The time field as last built, and what it was built from. A time check runs at each of a
// caller's keys, the field's text changes once a minute: it is built again only when the
// minute, the setting or its message has changed.
struct TimeFieldText {
  bool built = false;
  int16_t counted = 0;
  int64_t minutes = 0;
  std::string message;
  std::string field;
};
TimeFieldText gTimeField;

// The minutes the time field counts: the seconds left, rounded up (and one more on the
// minute).
int64_t MinutesLeftOf(int64_t remaining) { return remaining / 60 + 1; }

const std::string& TimeFieldFor(int64_t minutes) {
  const int16_t counted = gKit.settings[9];
  const std::string& message = counted == 1 ? gKit.messages[37] : gKit.messages[25];
  TimeFieldText& last = gTimeField;
  if (last.built && last.counted == counted && (counted != 1 || last.minutes == minutes) &&
      last.message == message) {
    return last.field;
  }
  last.built = true;
  last.counted = counted;
  last.minutes = minutes;
  last.message = message;
  last.field = counted == 1 ? NumberText(minutes) + message : message;
  return last.field;
}

void DrawTimeField(int64_t minutes) {
  // Row 25 ends at column 80: what runs past it falls off the end of screen memory. The
  // write itself stays, as the screen under the field may have been cleared meanwhile; it
  // touches no cell that already holds the field.
  VideoWrite(TimeFieldFor(minutes), kStatusRow, kTimeFieldColumn, StatusColour());
}

void CheckTimeLeft(int64_t elapsed) {
  const int64_t remaining = static_cast<int64_t>(gKit.timeLimitSeconds) - elapsed;
  // The minutes as the time field counts them, for the sysop's room.
  CurrentMachine().SetMinutesLeft(static_cast<int32_t>(MinutesLeftOf(remaining)));
  // The field first, so the check that ends the call still shows where the time went.
  if (StatusLineShown()) DrawTimeField(MinutesLeftOf(remaining));
  // The limit before the warning: time that runs out between two checks ends the call
  // without warning it first.
  if (remaining <= 0) TimeLimitEnd();
  const int16_t threshold = gKit.settings[13];
  if (threshold > remaining && gKit.timeWarningGiven == 0 && threshold > 0) {
    BeepCaller();
    SendNoCheck(gKit.crLf + gKit.messages[29] + gKit.crLf);
    gKit.timeWarningGiven = 1;
  }
}

void DrawStatusLine() {
  ClearStatusArea();
  VideoWrite(gKit.messages[30], kStatusRow, kNameColumn, StatusColour());
  const std::string& connection = gKit.localMode != 0 ? gKit.messages[36] : gKit.messages[32];
  VideoWrite(connection, kStatusRow, gKit.settings[18], StatusColour());
  if (gKit.lastTextRow < 24) VideoWrite(gKit.messages[24], gKit.lastTextRow + 1, 1, StatusColour());
}

}  // namespace

namespace {

// Whether a reading of the kit clock is the first one after a midnight.
bool PassedMidnight(int32_t reading) {
  return gKit.lastClockReading >= 0 && reading < gKit.lastClockReading - kMidnightTolerance;
}

}  // namespace

int32_t SessionClock() {
  const int32_t reading = ReadKitClock();
  if (PassedMidnight(reading)) gKit.midnightSeconds += kKitSecondsPerDay;
  gKit.lastClockReading = reading;
  return reading + gKit.midnightSeconds;
}

int32_t SecondsUntilTimeCheckActs(uint32_t ticks) {
  // The session clock this reading would give, without taking the reading.
  const int32_t reading = static_cast<int32_t>(ticks / 18);
  const int64_t now = static_cast<int64_t>(reading) + gKit.midnightSeconds +
                      (PassedMidnight(reading) ? kKitSecondsPerDay : 0);
  const int64_t remaining = static_cast<int64_t>(gKit.timeLimitSeconds) - (now - gKit.sessionStartSeconds);
  if (remaining <= 0) return 0;
  // The end of the allowance.
  int64_t until = remaining;
  // The next minute (remaining div 60 + 1, as the time field counts it), which drops as
  // remaining goes below a multiple of 60; taken even when the field is hidden or paused,
  // since the minutes are counted all the same.
  until = std::min(until, remaining % 60 + 1);
  // The low-time warning, the first time remaining is below the threshold.
  const int16_t threshold = gKit.settings[13];
  if (threshold > 0 && gKit.timeWarningGiven == 0) {
    if (threshold > remaining) return 0;
    until = std::min(until, remaining - threshold + 1);
  }
  return static_cast<int32_t>(std::min<int64_t>(until, std::numeric_limits<int32_t>::max()));
}

uint32_t KeepTimeFieldWhileChildRuns(uint32_t ticks) {
  if (DoorEndBegun() || !gKit.clockStarted) return 0;
  // The session clock this reading gives, without taking it: the kit's own next check takes
  // the reading (and notes a midnight passed meanwhile) as ever.
  const int32_t reading = static_cast<int32_t>(ticks / 18);
  const int64_t now = static_cast<int64_t>(reading) + gKit.midnightSeconds +
                      (PassedMidnight(reading) ? kKitSecondsPerDay : 0);
  const int64_t remaining = static_cast<int64_t>(gKit.timeLimitSeconds) - (now - gKit.sessionStartSeconds);
  // Time used up shows as none left for as long as the child runs on: the check that would
  // end the call right after showing it has to wait for the child.
  const int64_t minutes = remaining > 0 ? MinutesLeftOf(remaining) : 0;
  CurrentMachine().SetMinutesLeft(static_cast<int32_t>(minutes));
  // The sysop's shell has the whole local screen, status rows included, until it returns
  // and the status line is drawn again; a noise maker runs under the door's own screen.
  if (StatusLineShown() && !gKit.inShell) DrawTimeField(minutes);
  // Time used up: the call ends at the check that follows the child, as it would at the
  // kit's next check anywhere; until then the field has nothing new to show.
  if (remaining <= 0) return 0;
  const int64_t nextMinute = (static_cast<int64_t>(reading) + remaining % 60 + 1) * 18;
  return static_cast<uint32_t>(std::min<int64_t>(nextMinute, kTicksPerDay));
}

void ReleaseUntilTimeCheckActs() {
  const uint32_t ticks = BiosTicks();
  ReleaseTimeSliceUntil(ticks, SecondsUntilTimeCheckActs(ticks));
}

void StartClock() {
  // An allowance too large for 32 bits is as good as unlimited; wrapping it would make it
  // negative and end the call at once.
  const int64_t allowance = static_cast<int64_t>(ParseNumber(gKit.messages[35])) * 60;
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  constexpr int64_t kSmallest = std::numeric_limits<int32_t>::min();
  gKit.timeLimitSeconds = static_cast<int32_t>(allowance > kLargest   ? kLargest
                                               : allowance < kSmallest ? kSmallest
                                                                       : allowance);
  // Minus one, so that the first check already counts a second and a fresh call of 180
  // minutes shows 180.
  gKit.sessionStartSeconds = SessionClock() - 1;
  gKit.clockStartSeconds = gKit.sessionStartSeconds;
  gKit.clockStarted = true;
}

void TimeCheck(int16_t mode) {
  // Sent from a door's exit hook or destructor: the call is over, its time no longer counts.
  if (DoorEndBegun()) return;
  // No midnight jump here: SessionClock runs on across it. A negative elapsed time is used
  // as it is; it is how the sysop's Alt-equals gives more minutes than were used.
  const int64_t elapsed = static_cast<int64_t>(SessionClock()) - gKit.sessionStartSeconds;
  if (mode == 0) {
    CheckTimeLeft(elapsed);
  } else if (mode == 1 && StatusLineShown()) {
    DrawStatusLine();
    TimeCheck(0);
  }
}

void ClearStatusArea() {
  if (!StatusLineShown()) return;
  const std::string blanks(80, ' ');
  for (int row = gKit.lastTextRow + 1; row <= kStatusRow; ++row) {
    VideoWrite(blanks, row, 1, StatusColour());
  }
}

}  // namespace tocsinet
