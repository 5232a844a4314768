// The door kit's one global state record and its two tables.
//
// Owns: KitSettings and KitMessages (the tables the program fills and the kit copies),
// KitState with the emulator's and the input's state, the kit second, the fixed control and
// colour texts, the program's default table contents, and the network probe.
// Does not own: what any operation does with these (each doorkit/ folder owns its own).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// The kit second: the tick count divided by 18; a day holds this many of them.
constexpr int32_t kKitSecondsPerDay = 87391;

// CommMode values.
constexpr int16_t kCommLocal = -1, kCommFossil = 0, kCommOwnDriver = 1;

// The local screen emulator's state: window, cursor, parser, AVATAR.
struct EmulatorState {
  int16_t windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 23;
  int16_t cursorColumn = 1, cursorRow = 1;
  int16_t savedColumn = 1, savedRow = 1;
  int16_t bytesPerRow = 160;
  int16_t pageOffset = 0;
  int16_t cellOffset = 0;
  int16_t parseState = 0;   // 0 text, 1 after ESC, 2 inside a sequence
  int16_t musicState = 0;   // 0 none, 1 after ESC [ M, 2 collecting music text
  int16_t avatarState = 0;  // 0 none, -1 command byte next, n > 0 argument bytes still due
  int16_t avatarCommand = 0;
  std::string avatarArgs, avatarPattern, musicText;
  int16_t insertMode = 0;
  std::array<int16_t, 11> csiParams{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int16_t csiCount = 0;
  int16_t csiNumber = 0, csiDigitSeen = 0;
  std::array<uint8_t, 8> ansiToPc{0, 4, 2, 6, 1, 5, 3, 7};
  // How deep RepeatPattern is inside itself (a pattern may hold a pattern repeat).
  int16_t repeatDepth = 0;
  // The count byte of the pattern repeat being drawn; how much the outermost pattern repeat
  // (with every repeat started inside it) may still draw, in characters, and the screen
  // layer's tally when that was last brought up to date; what the last outermost repeat drew.
  int16_t patternCount = 0;
  int32_t repeatBudget = 0;
  uint32_t repeatTally = 0;
  int32_t repeatDrawn = 0;
};

struct KitState {
  int16_t portNumber = 0;
  int16_t localMode = 1;
  int16_t commMode = kCommLocal;
  int16_t displayMode = kDisplayPlain;
  int16_t inactivitySeconds = 999;
  int16_t lastTextRow = 23;
  int16_t avatarEnabled = 1;
  int32_t timeLimitSeconds = 0;
  int32_t sessionStartSeconds = 0;
  int16_t timeWarningGiven = 0;
  uint16_t videoSegment = 0xB800;
  int16_t desqviewPresent = 0;
  int16_t currentAttribute = 7;

  // The fixed texts built at start-up.
  std::string bel, crLf, bs, bsSpaceBs, ff, esc;
  std::string ansiReset, ansiBold;
  std::array<std::string, 8> fgColourCodes, bgColourCodes;

  EmulatorState emulator;

  // The key wait and the hot-key poll.
  int32_t waitStartSeconds = 0;
  bool inShell = false;

  // The midnight correction of the time check: kit seconds added for each midnight the
  // call has run across, and the last clock reading it saw.
  int32_t midnightSeconds = 0;
  int32_t lastClockReading = -1;

  // The end of the call: 1 while an end sequence runs, 1 once the door's exit has begun, so
  // that an end entered from inside another goes no deeper than the one exit.
  int16_t endSequenceRunning = 0;
  int16_t exitRunning = 0;
  // Why the call ends, for the log's last line (the first end taken names it; none taken
  // is the ordinary return to the BBS), and the kit clock when the call began, for the
  // minutes it lasted.
  std::string endReason;
  bool clockStarted = false;
  int32_t clockStartSeconds = 0;

  // The kit's own copies of the program's tables.
  KitMessages messages;
  KitSettings settings{};
};

extern KitState gKit;

// The tables as the program builds them before the session starts: every text and setting
// of the program's own, with the session's six fields (30 to 35) left for the program.
void FillProgramKitMessages(KitMessages& messages);
void FillProgramKitSettings(KitSettings& settings);

// Builds the fixed control texts and the colour codes into gKit.
void BuildControlTexts();
void BuildColourCodes();

// DOS function DCh, the NetWare connection-number call: 1 on a network that wants no
// time-slice release, else 0.
int16_t NetworkProbe();

// The kit clock: the tick count divided by 18.
int32_t ReadKitClock();

}  // namespace tocsinet
