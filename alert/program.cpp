// Owns: the program flow, from the drop file to the return to the BBS: the tables and the
// session start, the version lines, the choice between the configuration program and the
// alert run, and every way the alert run ends.
#include "alert/program.h"

#include <exception>

#include <optional>

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"
#include "alert/config/config.h"
#include "alert/flow/pause.h"
#include "alert/lists/lists.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit.h"
#include "doorkit/output/output.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/dosfiles.h"
#include "platform/machine.h"
#include "doorkit/startup/caller.h"
#include "doorkit/startup/door_session.h"

using namespace tocsinet;

namespace {

const std::string kBullet = std::string(1, static_cast<char>(254)) + " ";
const std::string kAlertingLine = "Alerting The Sysop Of Your Presence...";
const std::string kReturningLine = "Returning To The BBS.. Please Wait!";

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

void LogOutcome(const std::string& outcome) { TheMachine().WriteLog("outcome: " + outcome); }

void CheckRead(int16_t result, const std::string& name) {
  if (result == kFileUnreadable) EndUnreadable(name);
  if (result == kFileTooShort) EndTooShort(name);
}

bool ListAnswer(const std::string& listName, ListReading reading) {
  int16_t answer = CallerInList(listName, reading, gAlert.bbsCaller.alertName);
  if (answer == kAnswerUnreadable) EndUnreadable(listName);
  return answer == kAnswerYes;
}

[[noreturn]] void BlacklistStep() {
  if (!FilePresent("LAMER.LST")) {
    if (!gAlert.alertListed) LogOutcome(kNeitherList);
    ReturnToBbs();
  }
  if (!ListAnswer("LAMER.LST", kListByLines)) {
    if (!gAlert.alertListed) LogOutcome(kNeitherList);
    DoorExit();
  }
  LogOutcome("blacklist: " + gAlert.bbsCaller.alertName + " is in LAMER.LST, blacklist tones");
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
  DosTextFile configuration;
  if (!OpenDosText(configuration, "TOCSINET.CFG")) EndUnreadable("TOCSINET.CFG");
  std::string line;
  if (!ReadDosLine(configuration, line) || !ReadDosLine(configuration, line)) {
    if (configuration.failed) EndUnreadable("TOCSINET.CFG");
    EndTooShort("TOCSINET.CFG");
  }
  std::optional<std::string> ra = TheMachine().GetEnv("RA");
  if (!ra || ra->empty()) {
    EndWithProblem("Environment Variable 'RA' Not Set!", "set RA to the BBS folder that holds DORINFO1.DEF");
  }
  gAlert.bbsDir = *ra;
  if (!ReadDosLine(configuration, gAlert.noiseMaker)) {
    if (configuration.failed) EndUnreadable("TOCSINET.CFG");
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

  gAlert.alertListed = FilePresent("ALERT.LST") && ListAnswer("ALERT.LST", kListByItems);
  if (!gAlert.alertListed) BlacklistStep();

  int16_t pageOff = ReadPageOff();
  if (pageOff == kAnswerUnreadable) EndUnreadable(BbsFileName("PAGESTAT.RA"));
  gAlert.pageOff = pageOff == kAnswerYes;
  std::string noise = gAlert.noiseMaker == "INTERNAL" ? "internal noise maker"
                                                      : "noise maker " + NoiseMakerProgram(gAlert.noiseMaker);
  LogOutcome("alert list: " + gAlert.bbsCaller.alertName + " is in ALERT.LST, " +
             (gAlert.pageOff ? std::string("paging off (PAGESTAT.RA), no sound") : noise));
  if (!gAlert.pageOff && gAlert.noiseMaker != "INTERNAL") {
    ExternalNoise(gAlert.noiseMaker);
    DoorExit();
  }

  SeedNoise(BiosTicks());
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
