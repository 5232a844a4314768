// The alarms that tell the sysop who is on line.
//
// Owns: the internal noise maker (random tones of 200 to 399 Hz, at most 30, cut short by a
// local key), its random source, the external noise maker run through the command
// interpreter, and the blacklist alarm (220, 260, 300 Hz fifteen times); each lets a caller
// who hangs up go at once.
// Does not own: when each alarm sounds (alert/program.cpp) or what plays a tone (platform/).
#pragma once

#include <cstdint>
#include <string>

// The internal noise maker's state: the random source and the tones it has played.
struct NoiseState {
  uint32_t randomState = 1;
  int16_t toneCount = 0;
};

extern NoiseState gNoise;

// The program's own door state while an alarm sounds, as the sysop's room names it.
constexpr const char kAlarmDoorState[] = "alarm";

// The longest noise-maker command: the interpreter's tail ("-c " and the command) must fit
// the 127 characters of a DOS command tail.
constexpr std::size_t kMaxNoiseCommand = 124;

// Seeds the random source; the flow seeds it from the time of day.
void SeedNoise(uint32_t seed);
// A uniform random number from 0 (included) to 1 (excluded).
float NextRandom();

void InternalNoise();
// Runs the command line through the command interpreter and waits for it. A command line
// longer than kMaxNoiseCommand, or an interpreter that cannot be started, ends the session
// with a message instead.
void ExternalNoise(const std::string& noiseMaker);
// The program a noise maker's command line runs, without its arguments: what messages and
// the log show, since the arguments of a sysop's notifier may hold a key or a password.
std::string NoiseMakerProgram(const std::string& noiseMaker);
void BlacklistTones();
