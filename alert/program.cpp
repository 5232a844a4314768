// Owns: the program flow, from the drop file to the return to the BBS: the tables and the
// session start, the version lines, the choice between the configuration program and the
// alert run, and every way the alert run ends.
#include "alert/program.h"

#include <exception>

#include <optional>

#include <tocsinet/kit.h>

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"
#include "alert/config/config.h"
#include "alert/flow/pause.h"
#include "alert/lists/lists.h"

using namespace tocsinet;

namespace {

const std::string kBullet = std::string(1, static_cast<char>(254)) + " ";
const std::string kAlertingLine = "Alerting The Sysop Of Your Presence...";
const std::string kReturningLine = "Returning To The BBS.. Please Wait!";

// Leaves colour 7 on 0 behind, so the text after a bullet is plain whatever colour the bullet had.
void SendBullet(int colour) {
  SetColour(colour, 0);
  SendText(kBullet);
  SetColour(7, 0);
}

void StartSession() {
  DoorIdentity door;
  door.title = "Tocsinet";
  door.version = gAlert.version;
  KitMessages messages;
  KitSettings settings{};
  FillDoorKitTables(messages, settings, door);
  StartDoorSession(messages, settings);
}

void ShowVersionLines() {
  SetColour(7, 0);
  ClearScreen();
  SendBullet(12);
  SendLine("Tocsinet Version " + gAlert.version);
  SendBullet(12);
  SendLine("Tocsinet for Linux BBSes, free software by its authors");
  SendLine("");
  SendBullet(10);
  SendLine("Processing, Please Wait...");
  SendLine("");
}

[[noreturn]] void ReturnToBbs() {
  SendBullet(10);
  SendLine(kReturningLine);
  PauseSeconds(2);
  DoorExit();
}

[[noreturn]] void EndUnreadable(const std::string& name) { EndWithProblem("Cannot Read " + name + "!"); }
[[noreturn]] void EndTooShort(const std::string& name) { EndWithProblem(name + " Is Too Short!"); }

const std::string kNeitherList = "neither list: not in ALERT.LST or LAMER.LST, no alert";

void LogOutcome(const std::string& outcome) { WriteLog("outcome: " + outcome); }

// Returns only for kFileRead; both failures end the session, so the caller's fields are filled in
// whenever the flow goes on.
void CheckRead(int16_t result, const std::string& name) {
  if (result == kFileUnreadable) EndUnreadable(name);
  if (result == kFileTooShort) EndTooShort(name);
}

// An unreadable list ends the session instead of counting as "not listed", since the caller's name
// could still be in it.
bool ListAnswer(const std::string& listName, ListReading reading) {
  int16_t answer = CallerInList(listName, reading, gAlert.bbsCaller.alertName);
  if (answer == kAnswerUnreadable) EndUnreadable(listName);
  return answer == kAnswerYes;
}

// Reached in two ways: straight from the list check for a caller who is not in ALERT.LST, or after
// the internal tones for one who is. alertListed tells them apart, so that "neither list" is
// logged only when it is true of both lists.
[[noreturn]] void BlacklistStep() {
  if (!FilePresent("LAMER.LST")) {
    if (!gAlert.alertListed) LogOutcome(kNeitherList);
    ReturnToBbs();
  }
  // A list that lacks the caller ends the call at once, while a missing or empty list goes through
  // the returning line and its two-second pause.
  if (!ListAnswer("LAMER.LST", kListByLines)) {
    if (!gAlert.alertListed) LogOutcome(kNeitherList);
    DoorExit();
  }
  LogOutcome("blacklist: " + gAlert.bbsCaller.alertName + " is in LAMER.LST, blacklist tones");
  // A caller from the alert list has already been shown the alerting line by AlertRun, so only a
  // blank line is due here.
  if (gAlert.alertListed) {
    SendLine("");
  } else {
    SendBullet(10);
    SendLine(kAlertingLine);
  }
  SetColour(12, 0);
  SendLine("** Blacklisted User On-Line! **");
  SendLine("");
  SetColour(7, 0);
  SendText("Name: ");
  SetColour(12, 0);
  SendLine(gAlert.bbsCaller.alertName);
  SetColour(7, 0);
  SendLine("");
  BlacklistTones();
  ReturnToBbs();
}

[[noreturn]] void AlertRun() {
  // The three lines are read and the file closed before any of them is judged: each
  // judgement may end the door.
  const int configuration = OpenTextFile("TOCSINET.CFG");
  if (configuration < 0) EndUnreadable("TOCSINET.CFG");
  std::string line;
  const bool firstTwo = ReadTextLine(configuration, line) && ReadTextLine(configuration, line);
  const bool firstTwoFailed = TextFileFailed(configuration);
  const bool third = firstTwo && ReadTextLine(configuration, gAlert.noiseMaker);
  const bool thirdFailed = TextFileFailed(configuration);
  CloseTextFile(configuration);
  if (!firstTwo) {
    if (firstTwoFailed) EndUnreadable("TOCSINET.CFG");
    EndTooShort("TOCSINET.CFG");
  }
  std::optional<std::string> ra = ReadEnvironment("RA");
  if (!ra || ra->empty()) {
    EndWithProblem("Environment Variable 'RA' Not Set!", "set RA to the BBS folder that holds DORINFO1.DEF");
  }
  gAlert.bbsDir = *ra;
  if (!third) {
    if (thirdFailed) EndUnreadable("TOCSINET.CFG");
    EndTooShort("TOCSINET.CFG");
  }

  std::string dorinfo = BbsFileName("DORINFO1.DEF");
  if (!FilePresent(dorinfo)) {
    EndWithProblem("DORINFO1.DEF Not Found! Check Configuration!", "looked for " + dorinfo + "; RA=" + gAlert.bbsDir);
  }
  CheckRead(ReadBbsCaller(), dorinfo);
  // The caller the lists are searched for and the screen shows is the status line's, the
  // log's and the room's from here on, whatever name the drop file gave.
  DescribeCaller(gAlert.bbsCaller.alertName, gAlert.bbsCaller.securityLevel, gAlert.bbsCaller.location);

  // The present test comes first, so a missing ALERT.LST means "not listed" rather than "cannot
  // read". The name searched for was set by ReadBbsCaller just above.
  gAlert.alertListed = FilePresent("ALERT.LST") && ListAnswer("ALERT.LST", kListByItems);
  if (!gAlert.alertListed) BlacklistStep();

  int16_t pageOff = ReadPageOff();
  if (pageOff == kAnswerUnreadable) EndUnreadable(BbsFileName("PAGESTAT.RA"));
  gAlert.pageOff = pageOff == kAnswerYes;
  std::string noise = gAlert.noiseMaker == "INTERNAL" ? "internal noise maker"
                                                      : "noise maker " + NoiseMakerProgram(gAlert.noiseMaker);
  // Logged before any sound, so the outcome is on record even if the caller hangs up during the
  // alarm.
  LogOutcome("alert list: " + gAlert.bbsCaller.alertName + " is in ALERT.LST, " +
             (gAlert.pageOff ? std::string("paging off (PAGESTAT.RA), no sound") : noise));
  // The match is exact, so "internal" in small letters would be run as a command line. This branch
  // ends the call without looking at LAMER.LST.
  if (!gAlert.pageOff && gAlert.noiseMaker != "INTERNAL") {
    ExternalNoise(gAlert.noiseMaker);
    DoorExit();
  }

  SeedNoise(ReadClockTicks());
  SendLine("Name Of User On-Line.......: " + gAlert.bbsCaller.alertName);
  SendLine("User's Security Level......: " + gAlert.bbsCaller.securityLevel);
  SendLine("User's Location............: " + gAlert.bbsCaller.location);
  SendLine("");
  SendBullet(10);
  SendLine(kAlertingLine);
  SendLine("");
  if (gAlert.pageOff) {
    PauseSeconds(10);
    DoorExit();
  }
  InternalNoise();
  BlacklistStep();
}

[[noreturn]] void RunAlertFlow() {
  ReadDropFile();
  StartSession();
  ShowVersionLines();
  // An empty file is deleted by this test and counts as missing, so it too leads to the
  // configuration program.
  if (!FilePresent("TOCSINET.CFG")) {
    RunConfigurationProgram();
    DoorExit();
  }
  AlertRun();
}

}  // namespace

void RunAlertProgram() {
  // Whatever escapes the flow (memory or a system resource gone) ends the call the way
  // every other end does: the terminals and the line given back, status 0, the log saying
  // why. The end of the program itself is no error and passes through.
  try {
    RunAlertFlow();
  } catch (const std::exception& error) {
    EndOnInternalError(error.what());
  }
}
