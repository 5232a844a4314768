// Owns: the three alarms and the noise maker's random source.
#include "alert/alarms/alarms.h"

#include <tocsinet/kit.h>

#include "alert/alert_state.h"

#include "alert/flow/pause.h"

using namespace tocsinet;

NoiseState gNoise;

void SeedNoise(uint32_t seed) { gNoise.randomState = seed; }

float NextRandom() {
  // A linear congruential generator; its top 24 bits make an exact single-precision
  // fraction below 1.
  gNoise.randomState = gNoise.randomState * 1103515245u + 12345u;
  return static_cast<float>(gNoise.randomState >> 8) / 16777216.0f;
}

namespace {

// The random tones, until 30 have sounded or a local key cuts them short.
void PlayAlarmTones() {
  while (true) {
    int hertz = static_cast<int>(static_cast<double>(NextRandom()) * 400.0);
    if (hertz > 399) hertz = 399;
    // Low draws are thrown away uncounted, so every tone lies between 200 and 399 Hz.
    if (hertz < 200) continue;
    PlayTone(hertz, 1);
    WatchCarrier();
    ++gNoise.toneCount;
    if (gNoise.toneCount >= 30) return;
    if (TakeSysopKey()) return;
  }
}

}  // namespace

// The sysop's room shows a node as alarming for as long as its alarm sounds.
void InternalNoise() {
  ShowOwnDoorState(kAlarmDoorState);
  PlayAlarmTones();
  EndOwnDoorState();
}

void ExternalNoise(const std::string& noiseMaker) {
  if (noiseMaker.size() > kMaxNoiseCommand) {
    EndWithProblem("Noise Maker Command In TOCSINET.CFG Is Over 124 Characters!");
  }
  // The caller's details go to the noise maker in its environment, so a sysop's script can
  // name the caller in a notification; the command line itself stays as the sysop wrote it.
  // An empty command line starts the interpreter itself for the sysop, as COMMAND.COM did.
  ShowOwnDoorState(kAlarmDoorState);
  int status = RunCommandLine(noiseMaker, {{"TOCSINET_CALLER_NAME", gAlert.bbsCaller.alertName},
                                           {"TOCSINET_CALLER_LOCATION", gAlert.bbsCaller.location},
                                           {"TOCSINET_CALLER_LEVEL", gAlert.bbsCaller.securityLevel}});
  EndOwnDoorState();
  // The host ends a noise maker still running when the caller hangs up; the sysop's own
  // interpreter (an empty command line) runs on until the sysop leaves it. Either way the
  // carrier-lost end follows.
  WatchCarrier();
  if (status == -1) {
    // The caller sees this line too: it names the program only.
    EndWithProblem("Cannot Start The Command Interpreter For: " + NoiseMakerProgram(noiseMaker));
  }
}

std::string NoiseMakerProgram(const std::string& noiseMaker) {
  // The interpreter splits words at tabs as well as blanks, and leading ones are not part
  // of the program's name.
  std::size_t start = noiseMaker.find_first_not_of(" \t");
  if (start == std::string::npos) start = noiseMaker.size();
  return noiseMaker.substr(start, noiseMaker.find_first_of(" \t", start) - start);
}

void BlacklistTones() {
  ShowOwnDoorState(kAlarmDoorState);
  for (int i = 0; i < 15; ++i) {
    for (int hertz : {220, 260, 300}) {
      PlayTone(hertz, 1);
      // A caller who hangs up is let go between two tones, not after the whole alarm.
      WatchCarrier();
    }
  }
  EndOwnDoorState();
}
