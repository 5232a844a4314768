// Owns: the small sends the ends, the input and the chat share; the status notices; the
// hang-up; the end sequences and the door's exit, which end the program through the door's
// exit hooks with the door's status (0 unless it chose another) on every path; the door's own end when the BBS asks it to stop.
// Does not own: what starts an end (the hot-key poll and key wait in doorkit/input, the
// time check in doorkit/timing).
#include "doorkit/exit/exit.h"

#include "doorkit/exit/exit_hooks.h"
#include "doorkit/exit/termination.h"
#include "doorkit/output/local_screen.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace tocsinet {

namespace {

constexpr int kStatusRow = 25;
constexpr int kExceededColumn = 70;
// About three seconds for the caller to read the inactivity message before the hang-up.
constexpr int32_t kInactivityPauseTicks = 54;

int StatusColour() { return gKit.settings[8]; }

// An end sequence entered while another one or the exit runs does not start its own
// steps: it goes to the exit, which finishes the call once.
bool EndUnderWay() { return gKit.endSequenceRunning != 0 || gKit.exitRunning != 0; }

// The exit's steps up to the end of the program, run once however often the exit is
// entered: from DoorExit, or from the host when the BBS sends the door SIGTERM.
// The log's last line of the call: why it ended and the whole minutes it lasted.
void LogEnd() {
  int32_t minutes = 0;
  if (gKit.clockStarted) minutes = (SessionClock() - gKit.clockStartSeconds) / 60;
  if (minutes < 0) minutes = 0;
  std::string reason = gKit.endReason.empty() ? "back to the BBS" : gKit.endReason;
  CurrentMachine().WriteLog("end: " + reason + ", " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                        " used");
}

void RunExitSteps() {
  gKit.exitRunning = 1;
  CurrentMachine().SetDoorState(DoorState::Ending);
  LogEnd();
  if (gKit.displayMode != kDisplayPlain) {
    SerialSendString(gKit.ansiReset);
    // The local emulator drops its colours too.
    LocalWrite(gKit.ansiReset);
  }
  if (gKit.desqviewPresent == 1) {
    // DESQview: end the shadowing that start-up began. The request is AX alone; CX and DX
    // carry "DESQ" as in every other DESQview call the kit makes.
    Registers regs;
    regs.ax = 0x2B05;
    regs.cx = 0x4445;
    regs.dx = 0x5351;
    CurrentMachine().Interrupt(0x21, regs);
  }
  if (gKit.localMode != 0) {
    ClearLocalScreen();
  } else {
    // Stays on the sysop's screen when the BBS takes over.
    StatusNotice(gKit.messages[17]);
  }
  if (gKit.commMode != kCommLocal) SerialClose();
}

}  // namespace

void SendNewLines(int16_t n) {
  for (int16_t i = 0; i < n; ++i) SendText(gKit.crLf);
}

void EraseChars(int16_t n) {
  for (int16_t i = 0; i < n; ++i) SendText(gKit.bsSpaceBs);
}

void SendNoCheck(const std::string& text) {
  SerialSendString(text);
  LocalWrite(text);
}

void BeepCaller() { SerialSendString(gKit.bel); }

void StatusNotice(const std::string& text) {
  VideoWrite(std::string(80, ' '), kStatusRow, 1, StatusColour());
  // Centred; a notice longer than the row starts at column 1 and is cut at column 80, so
  // it never runs onto the row above or past the screen.
  int column = (80 - static_cast<int>(text.size())) / 2;
  if (column < 1) column = 1;
  VideoWrite(text.substr(0, static_cast<std::size_t>(81 - column)), kStatusRow, column, StatusColour());
}

void HangUp() {
  CurrentMachine().SetDoorState(DoorState::Ending);
  StatusNotice(gKit.messages[14]);
  if (gKit.localMode != 0) return;
  SerialSetDtr(0);
  WaitTicks(gKit.settings[1]);
  SerialSetDtr(1);
}

void NoteEndReason(const std::string& reason) {
  if (gKit.endReason.empty() && gKit.exitRunning == 0) gKit.endReason = reason;
}

void CarrierLostEnd() {
  NoteDoorEndReason(DoorEndReason::CarrierLost);
  NoteEndReason("carrier lost");
  if (EndUnderWay()) DoorExit();
  gKit.endSequenceRunning = 1;
  CurrentMachine().SetDoorState(DoorState::Ending);
  StatusNotice(gKit.messages[15]);
  WaitTicks(gKit.settings[4]);
  DoorExit();
}

void TimeLimitEnd() {
  NoteDoorEndReason(DoorEndReason::TimeLimit);
  NoteEndReason("time limit");
  if (EndUnderWay()) DoorExit();
  gKit.endSequenceRunning = 1;
  CurrentMachine().SetDoorState(DoorState::Ending);
  VideoWrite(gKit.messages[18], gKit.lastTextRow + 1, kExceededColumn, StatusColour());
  BeepCaller();
  SendNoCheck(gKit.messages[19]);
  HangUp();
  DoorExit();
}

void InactivityEnd() {
  NoteDoorEndReason(DoorEndReason::Inactivity);
  NoteEndReason("inactivity");
  if (EndUnderWay()) DoorExit();
  // The message goes out with the time check. Should that check find the time used up,
  // the time-limit end takes over from here with its own message and hang-up, so this
  // end counts as running only once the message is out.
  CurrentMachine().SetDoorState(DoorState::Ending);
  SendLine(gKit.messages[8]);
  gKit.endSequenceRunning = 1;
  WaitTicks(kInactivityPauseTicks);
  HangUp();
  DoorExit();
}

void DoorExit() {
  // Entered again from inside its own steps: the program ends without a second round.
  if (gKit.exitRunning == 0) RunExitSteps();
  FinishDoorEnd();
}

void DoorExitWithStatus(int status) {
  SetDoorExitStatus(status);
  DoorExit();
}

void EndOnInternalError(const std::string& what) {
  NoteDoorEndReason(DoorEndReason::InternalError);
  NoteEndReason("internal error");
  CurrentMachine().WriteLog("internal error: " + what + "; the door ends through its exit");
  DoorExit();
}

void EndOnTermination(const std::string& reason) {
  NoteDoorEndReason(DoorEndReason::Terminated);
  NoteEndReason(reason);
  if (gKit.exitRunning == 0) RunExitSteps();
  FinishDoorEnd();
}

}  // namespace tocsinet
