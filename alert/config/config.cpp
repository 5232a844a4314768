// Owns: TOCSINET.CFG's layout and the configuration program.
#include "alert/config/config.h"

#include <tocsinet/kit.h>

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"
#include "alert/flow/pause.h"

using namespace tocsinet;

std::string ConfigurationText(const std::string& noiseMaker) {
  const std::string lines[8] = {
      "Tocsinet Version " + gAlert.version + " Configuration File",
      "",
      noiseMaker,
      "",
      ";Leave First Line",
      ";Leave Blank Line",
      ";External Noise Maker. INTERNAL=Use Internal Noise Maker",
      ";Leave Blank Line",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void RunConfigurationProgram() {
  SetColour(7, 0);
  SendLine("Tocsinet Version " + gAlert.version + " Configuration Program");
  SendLine("");
  // The answer is a command line the door will run: only the sysop at the console may
  // give it, so a node without a console cannot be configured from the caller's side.
  if (!HasSysopConsole()) {
    EndWithProblem("Tocsinet Must Be Configured At The Local Console!");
  }
  const std::string question = "Path And Filename To Your Noise Maker (ENTER=Internal):";
  SendLine(question);
  std::string answer;
  ReadLocalLine(question, "--> ", answer, 15, 1, 51);
  // The answer is kept as typed: on Linux a command's name and its paths are case-sensitive,
  // so upper-casing it, as DOS could afford, would leave a command that cannot run. Only
  // the internal noise maker's word is recognised in any case.
  if (answer.empty() || UpperCaseAscii(answer) == "INTERNAL") answer = "INTERNAL";
  SendLine("");
  SendLine("Saving Configuration File...");
  if (!WriteWholeFile("TOCSINET.CFG", ConfigurationText(answer))) {
    EndWithProblem("Cannot Write TOCSINET.CFG!");
  }
  WriteLog("outcome: configuration written: TOCSINET.CFG, noise maker " +
                        (answer == "INTERNAL" ? answer : NoiseMakerProgram(answer)));
}
