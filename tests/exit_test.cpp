// The ends of a call: what each shows and sends, when DTR drops and for how long, the
// pauses, the exit status, and an end entered from inside another.
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "doorkit/exit/exit.h"
#include "doorkit/exit/termination.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"
#include "tests/support/recording_machine.h"

using namespace tocsinet;

namespace {

const std::string kReset = "\x1B[0m";
constexpr uint8_t kStatusColour = 27;

// The kit runs on the recording machine, which keeps every screen the end went through.
class EndTest : public RecordingKitTest {};

struct EndCase {
  const char* name;
  const char* port;
  const char* displayMode;
  bool carrierLost;
  void (*run)();
  std::vector<std::string> notices;  // row 25 in order, from the start of the end
  std::string sent;                  // every byte the caller got during the end
  std::vector<int> dtr;
  uint32_t ticksBeforeDtr;           // from the start of the end to DTR low
  uint32_t ticksInAll;               // from the start of the end to the program's end
  bool lineClosed;
};

// Failures name the case.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

void HangUpThenExit() {
  HangUp();
  DoorExit();
}

KitMessages Messages() {
  KitMessages messages;
  FillProgramKitMessages(messages);
  return messages;
}

const KitMessages kMessages = Messages();
const std::string kHangingUp = CentredRow(" Hanging Up...");
const std::string kNoCarrier = CentredRow("No Carrier, Communication Lost.");
const std::string kReturning = CentredRow("  Returning to BBS...");

const EndCase kEndCases[] = {
    {"the host program finished", "1", "1", false, DoorExit, {kReturning}, kReset, {}, 0, 0, true},
    {"the sysop's hang-up key", "1", "1", false, HangUpThenExit, {kHangingUp, kReturning}, kReset,
     {0, 1}, 0, 55, true},
    {"the carrier lost", "1", "1", true, CarrierLostEnd, {kNoCarrier, kReturning}, "", {}, 0, 18, true},
    {"the time limit", "1", "1", false, TimeLimitEnd, {kHangingUp, kReturning},
     "\x07" + kMessages[19] + kReset, {0, 1}, 0, 55, true},
    {"the idle caller", "1", "1", false, InactivityEnd, {kHangingUp, kReturning},
     kMessages[8] + "\r\n" + kReset, {0, 1}, 54, 109, true},
    {"plain text gets no reset", "1", "0", false, DoorExit, {kReturning}, "", {}, 0, 0, true},
    {"AVATAR gets the ANSI reset too", "1", "2", false, DoorExit, {kReturning}, kReset, {}, 0, 0, true},
    {"local hang-up key: notice, clear, no line", "0", "1", false, HangUpThenExit, {kHangingUp}, "", {},
     0, 0, false},
    {"local time limit", "0", "1", false, TimeLimitEnd, {kHangingUp}, "", {}, 0, 0, false},
    {"local idle caller", "0", "1", false, InactivityEnd, {kHangingUp}, "", {}, 0, 54, false},
};

class EndSequenceTest : public EndTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndSequenceTest, ShowsSendsHangsUpAndEndsWithStatusZero) {
  const EndCase& c = GetParam();
  SCOPED_TRACE(c.name);
  StartSession(c.port, c.displayMode);
  if (c.carrierLost) m.DropCarrier();
  m.sent.clear();
  m.lineLog.clear();
  m.ForgetHistory();
  const uint32_t start = m.ticks;

  EXPECT_TRUE(Ends(c.run));
  EXPECT_EQ(m.endStatus, 0);
  EXPECT_EQ(m.RowHistory(25), c.notices);
  EXPECT_EQ(m.sent, c.sent);
  EXPECT_EQ(m.dtrChanges, c.dtr);
  if (c.dtr.size() == 2) {
    EXPECT_EQ(m.dtrTicks[0] - start, c.ticksBeforeDtr);
    EXPECT_EQ(m.dtrTicks[1] - m.dtrTicks[0], 55u);  // the hang-up setting's default
  }
  EXPECT_EQ(m.ticks - start, c.ticksInAll);
  const bool closed = !m.lineLog.empty() && m.lineLog.back() == "close";
  EXPECT_EQ(closed, c.lineClosed);
  if (std::string(c.port) == "0") {
    // The local exit leaves a clean screen with the cursor at the top.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(m.RowTextTrimmed(row), "") << row;
    EXPECT_EQ(m.AttrAt(25, 1), 0x07);
    EXPECT_EQ(m.cursorRow, 0);
    EXPECT_EQ(m.cursorColumn, 0);
  } else {
    EXPECT_EQ(m.RowTextTrimmed(25), kReturning);
    EXPECT_EQ(m.AttrAt(25, 1), kStatusColour);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EndSequenceTest, ::testing::ValuesIn(kEndCases), CaseName);

TEST_F(EndTest, TheTimeLimitMarkGoesBelowTheLastTextRow) {
  struct MarkCase {
    int16_t lastTextRow;
    int row;  // 0: written nowhere on the screen
  };
  for (const MarkCase& c : {MarkCase{23, 24}, MarkCase{24, 25}, MarkCase{25, 0}, MarkCase{10, 11}}) {
    SCOPED_TRACE(c.lastTextRow);
    gKit = KitState{};
    m.endStatus.reset();
    StartSessionWith([&](KitMessages&, KitSettings& s) { s[6] = c.lastTextRow; }, "1", "1");
    m.ForgetHistory();
    EXPECT_TRUE(Ends(TimeLimitEnd));
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(m.EverShowed(row, 70, "Exceeded  ", kStatusColour), row == c.row) << row;
    }
  }
}

TEST_F(EndTest, StatusNoticesAreCentredAndShownWithTheStatusLineOff) {
  StartSessionWith([](KitMessages&, KitSettings& s) { s[17] = 0; }, "1", "1");
  const std::vector<std::string> notices{" Hanging Up...", "No Carrier, Communication Lost.",
                                         "  Returning to BBS...", "x", std::string(78, 'L')};
  for (const std::string& text : notices) {
    StatusNotice(text);
    EXPECT_EQ(m.RowTextTrimmed(25), CentredRow(text));
    EXPECT_EQ(m.AttrAt(25, 1), kStatusColour);
    EXPECT_EQ(m.AttrAt(25, 80), kStatusColour);
  }
  // Too long for the row: it starts at column 1 and stops at column 80.
  const std::string row24 = m.RowText(24);
  StatusNotice(std::string(85, 'W'));
  EXPECT_EQ(m.RowText(25), std::string(80, 'W'));
  EXPECT_EQ(m.RowText(24), row24);
}

TEST_F(EndTest, TheSmallSends) {
  StartSession("1", "1");
  m.sent.clear();
  SendNoCheck("abc");
  EXPECT_EQ(m.sent, "abc");
  EXPECT_EQ(m.RowTextTrimmed(1), "abc");
  m.sent.clear();
  SendNewLines(3);
  SendNewLines(0);
  SendNewLines(-2);
  EXPECT_EQ(m.sent, "\r\n\r\n\r\n");
  m.sent.clear();
  EraseChars(2);
  EraseChars(-1);
  EXPECT_EQ(m.sent, "\b \b\b \b");
  m.sent.clear();
  const std::string row1 = m.RowText(1);
  BeepCaller();
  EXPECT_EQ(m.sent, "\x07");
  EXPECT_EQ(m.RowText(1), row1);
}

TEST_F(EndTest, SendNoCheckRunsNoTimeCheck) {
  StartSession("1", "1");
  gKit.sessionStartSeconds -= gKit.timeLimitSeconds;  // the time is used up
  EXPECT_FALSE(Ends([] { SendNoCheck("still here"); }));
  EXPECT_TRUE(Ends([] { SendText("now the check"); }));
}

TEST_F(EndTest, DesqviewsShadowingEndsAtTheExit) {
  for (uint16_t bx : {uint16_t{0x0002}, uint16_t{0x0100}}) {
    SCOPED_TRACE(bx);
    gKit = KitState{};
    m.probes.desqviewBx = bx;
    StartSession("1", "1");
    m.ForgetHistory();
    EXPECT_TRUE(Ends(DoorExit));
    const std::vector<Registers> calls = m.CallsOf(0x21, 0x2B);
    if (bx == 0x0002) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].ax, 0x2B05);
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

TEST_F(EndTest, AnEndInsideTheExitGoesNoDeeper) {
  StartSession("1", "1");
  int sends = 0;
  // The line dies under the exit's first send, and the poll (as it would) starts the
  // carrier-lost end from there.
  m.onSend = [&](const std::string&) {
    if (++sends == 1) CarrierLostEnd();
  };
  EXPECT_TRUE(Ends(DoorExit));
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(m.endStatus, 0);
  // A DoorExit entered once more ends straight away.
  m.lineLog.clear();
  EXPECT_TRUE(Ends(DoorExit));
  EXPECT_TRUE(m.lineLog.empty());
}

TEST_F(EndTest, AnEndInsideAnEndFinishesThroughOneExit) {
  StartSession("1", "1");
  m.lineLog.clear();
  m.ForgetHistory();
  // The carrier goes while the time-limit end holds DTR low.
  m.At(m.ticks + 10, [] { CarrierLostEnd(); });
  EXPECT_TRUE(Ends(TimeLimitEnd));
  EXPECT_EQ(m.RowHistory(25), (std::vector<std::string>{CentredRow(" Hanging Up..."), CentredRow("  Returning to BBS...")}));
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"dtr 0", "close"}));
  EXPECT_EQ(m.endStatus, 0);
}

TEST_F(EndTest, AnIdleCallerWhoseTimeIsAlsoUpGetsTheTimeLimitEnd) {
  StartSession("1", "1");
  gKit.sessionStartSeconds -= gKit.timeLimitSeconds;
  m.sent.clear();
  m.lineLog.clear();
  EXPECT_TRUE(Ends(InactivityEnd));
  EXPECT_EQ(m.sent, kMessages[8] + "\r\n" + "\x07" + kMessages[19] + kReset);
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"dtr 0", "dtr 1", "close"}));
}

TEST_F(EndTest, TheBbsAskingTheDoorToStopRunsTheExitOnce) {
  StartSession("1", "1");
  TerminationHandler handler = CurrentTerminationHandler();
  ASSERT_NE(handler, nullptr);
  m.sent.clear();
  m.lineLog.clear();
  // At rest: the exit's steps run and the program ends as every end of the kit does.
  EXPECT_TRUE(Ends([&] { handler("SIGTERM from the BBS"); }));
  EXPECT_EQ(m.sent, kReset);
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"close"}));
  EXPECT_EQ(m.RowTextTrimmed(25), CentredRow("  Returning to BBS..."));
  // A later exit (or a second request) changes nothing more.
  EXPECT_TRUE(Ends([&] { handler("SIGTERM from the BBS"); }));
  EXPECT_TRUE(Ends(DoorExit));
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"close"}));
}

TEST_F(EndTest, TheBbsAskingTheDoorToStopDuringAHangUp) {
  StartSession("1", "1");
  m.lineLog.clear();
  TerminationHandler handler = CurrentTerminationHandler();
  // As the host does at its next safe point: the handler, then the end.
  m.At(m.ticks + 5, [&] {
    handler("SIGTERM from the BBS");
    EndProgram(0);
  });
  EXPECT_TRUE(Ends(TimeLimitEnd));
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"dtr 0", "close"}));
  EXPECT_EQ(m.endStatus, 0);
}

// The log's last line names why the call ended and the minutes it lasted; the first end
// taken names it, as a hang-up inside the time limit's end is still the time limit.
TEST_F(EndTest, TheLogsLastLineNamesTheEndAndTheMinutesUsed) {
  struct Case {
    const char* name;
    std::function<void(RecordingMachine&)> end;
    std::string line;
  };
  const Case cases[] = {
      {"back to the BBS", [](RecordingMachine&) { DoorExit(); }, "end: back to the BBS, 3 minutes used"},
      {"carrier lost", [](RecordingMachine& pc) {
         pc.DropCarrier();
         PollHotKeys();
       }, "end: carrier lost, 3 minutes used"},
      {"time limit", [](RecordingMachine&) { TimeLimitEnd(); }, "end: time limit, 3 minutes used"},
      {"inactivity", [](RecordingMachine&) { InactivityEnd(); }, "end: inactivity, 3 minutes used"},
      {"Alt-H", [](RecordingMachine& pc) {
         pc.QueueAlt(35);
         PollHotKeys();
       }, "end: Alt-H, the sysop hung up, 3 minutes used"},
      {"Alt-X", [](RecordingMachine& pc) {
         pc.QueueAlt(45);
         PollHotKeys();
       }, "end: Alt-X, the sysop sent the caller back, 3 minutes used"},
      {"SIGTERM", [](RecordingMachine&) {
         CurrentTerminationHandler()("SIGTERM from the BBS");
         EndProgram(0);
       }, "end: SIGTERM from the BBS, 3 minutes used"},
      {"SIGTERM inside the time limit's end", [](RecordingMachine& pc) {
         pc.At(pc.ticks + 5, [] {
           CurrentTerminationHandler()("SIGTERM from the BBS");
           EndProgram(0);
         });
         TimeLimitEnd();
       }, "end: time limit, 3 minutes used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gKit = KitState{};
    m.RestoreCarrier();
    StartSession("1", "1");
    m.logLines.clear();
    m.Advance(18 * 60 * 3 + 30);
    EXPECT_TRUE(Ends([&] { c.end(m); }));
    EXPECT_EQ(m.logLines, std::vector<std::string>{c.line});
  }
}


// The door's exit hooks: told the reason of whichever end the kit takes, last registered
// first, once however the ends nest, and the program then ends with the status the door
// chose.
struct HookRun {
  std::vector<std::string> calls;
};

void FirstHook(DoorEndReason reason, void* context) {
  static_cast<HookRun*>(context)->calls.push_back("first " + std::to_string(static_cast<int>(reason)));
}

void SecondHook(DoorEndReason reason, void* context) {
  static_cast<HookRun*>(context)->calls.push_back("second " + std::to_string(static_cast<int>(reason)));
}

struct HookEndCase {
  const char* name;
  bool carrierLost;
  std::function<void()> run;
  DoorEndReason reason;
};

void PrintTo(const HookEndCase& c, std::ostream* out) { *out << c.name; }

const HookEndCase kHookEnds[] = {
    {"the door's exit", false, [] { DoorExit(); }, DoorEndReason::BackToBbs},
    {"the carrier lost", true, [] { CarrierLostEnd(); }, DoorEndReason::CarrierLost},
    {"the time limit", false, [] { TimeLimitEnd(); }, DoorEndReason::TimeLimit},
    {"the idle caller", false, [] { InactivityEnd(); }, DoorEndReason::Inactivity},
    {"the BBS's SIGTERM", false, [] { CurrentTerminationHandler()("SIGTERM from the BBS"); },
     DoorEndReason::Terminated},
    {"an internal error", false, [] { EndOnInternalError("memory gone"); }, DoorEndReason::InternalError},
    // The carrier goes while the time limit's hang-up holds DTR low: still the time limit.
    {"an end inside an end", false,
     [] {
       TestMachine& machine = static_cast<TestMachine&>(TheMachine());
       machine.At(machine.ticks + 10, [] { CarrierLostEnd(); });
       TimeLimitEnd();
     },
     DoorEndReason::TimeLimit},
};

class ExitHookTest : public EndTest, public ::testing::WithParamInterface<HookEndCase> {};

TEST_P(ExitHookTest, EveryEndRunsTheHooksOnceInReverseWithItsReason) {
  const HookEndCase& c = GetParam();
  StartSession("1", "1");
  if (c.carrierLost) m.DropCarrier();
  HookRun run;
  ASSERT_TRUE(AddDoorExitHook(FirstHook, &run));
  ASSERT_TRUE(AddDoorExitHook(SecondHook, &run));
  m.lineLog.clear();
  EXPECT_TRUE(Ends(c.run));
  const std::string reason = std::to_string(static_cast<int>(c.reason));
  EXPECT_EQ(run.calls, (std::vector<std::string>{"second " + reason, "first " + reason}));
  // After the kit's own steps: the line is closed before the door's hooks run.
  EXPECT_EQ(m.lineLog.back(), "close");
  EXPECT_EQ(m.endStatus, 0);
  // An exit entered again runs none of them a second time.
  EXPECT_TRUE(Ends(DoorExit));
  EXPECT_EQ(run.calls.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitHookTest, ::testing::ValuesIn(kHookEnds), CaseName);

TEST_F(EndTest, TheDoorChoosesItsExitStatus) {
  StartSession("1", "1");
  EXPECT_TRUE(Ends([] { DoorExitWithStatus(3); }));
  EXPECT_EQ(m.endStatus, 3);

  ForgetDoorExitHooks();
  gKit.exitRunning = 0;
  // Set ahead for whatever end comes, and changed by a hook from the reason it is told.
  SetDoorExitStatus(4);
  ASSERT_TRUE(AddDoorExitHook(
      [](DoorEndReason reason, void*) {
        if (reason == DoorEndReason::CarrierLost) SetDoorExitStatus(9);
      },
      nullptr));
  m.DropCarrier();
  EXPECT_TRUE(Ends(CarrierLostEnd));
  EXPECT_EQ(m.endStatus, 9);
}

TEST_F(EndTest, AHookThatThrowsStopsNoOtherHook) {
  StartSession("1", "1");
  HookRun run;
  ASSERT_TRUE(AddDoorExitHook(FirstHook, &run));
  // Registered later, so run first.
  ASSERT_TRUE(AddDoorExitHook([](DoorEndReason, void*) { throw std::runtime_error("disk full"); }, nullptr));
  EXPECT_TRUE(Ends(DoorExit));
  EXPECT_EQ(run.calls, (std::vector<std::string>{"first 0"}));
  ASSERT_FALSE(m.logLines.empty());
  EXPECT_EQ(m.logLines.back(), "exit hook failed: disk full");
}

// What a door's hook or static destructor sends after the end goes nowhere and starts no end
// of its own, even with the caller's time used up.
TEST_F(EndTest, ASendAfterTheEndDoesNothing) {
  StartSession("1", "1");
  gKit.sessionStartSeconds -= gKit.timeLimitSeconds;
  ASSERT_TRUE(AddDoorExitHook([](DoorEndReason, void*) { SendLine("from the hook"); }, nullptr));
  m.sent.clear();
  m.lineLog.clear();
  EXPECT_TRUE(Ends(DoorExit));
  m.sent.clear();
  SendLine("from a destructor");
  TimeCheck(0);
  EXPECT_EQ(m.sent, "");
  EXPECT_EQ(m.lineLog, (std::vector<std::string>{"close"}));
}

TEST_F(EndTest, TheHookTableHasABound) {
  int added = 0;
  while (added < 100 && AddDoorExitHook(FirstHook, nullptr)) ++added;
  EXPECT_EQ(added, 32);
  EXPECT_FALSE(AddDoorExitHook(nullptr, nullptr));
}

}  // namespace
