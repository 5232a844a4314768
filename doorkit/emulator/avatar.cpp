// Owns: the AVATAR states of the parser: the command byte after ^V, the argument bytes,
// and the three steps of the pattern repeat. The pattern's expansion is in pattern.cpp.
//
// Follows AVATAR/0 and its AVATAR/0+ extensions (FSC-0025, FSC-0037). Where it differs:
// - ^V^H takes screen positions (row, then column) and forces them into the window.
// - ^V^L and ^V^M cover the rows from the cursor's to the cursor's + lines and the columns
//   from the cursor's to the cursor's + columns, both ends included, cut at the window.
// - ^V^J and ^V^K force both corners into the window; 0 lines means the last text row.
// - Insert mode (^V^I) lasts until any of ^V^A to ^V^H or ^V^J to ^V^N; the plain repeat ^Y
//   never inserts.
// - ^V^Y with a pattern length of 0 has an empty pattern: the next byte is its count, and
//   nothing is drawn.
// - Inside a pattern, a group ^V^Y whose bytes run past the end of the pattern loses its
//   ^V^Y and length byte, and the bytes it does hold are drawn once, as plain pattern bytes.
// - A pattern repeat draws at most kMaxRepeatDraw characters in all (pattern.h says how they
//   are counted and why that many), and the rest is dropped. A pattern repeat that forms
//   while another is drawn (from bytes of consecutive repetitions) runs at most eight deep,
//   and draws from what the outermost one has left.
// - Any other command byte after ^V ends the command and is text (so ^V^V waits again).
#include <algorithm>
#include <array>
#include <string>

#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/interpreter.h"
#include "doorkit/emulator/parser.h"
#include "doorkit/emulator/pattern.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

// avatarCommand values of the repeats, beside the command bytes 1 to 14.
constexpr uint8_t kPatternLengthStep = 25;  // ^V^Y: the length byte is next
constexpr int16_t kPlainRepeat = 26;        // ^Y: character and count
constexpr int16_t kPatternBytesStep = 27;   // the pattern's bytes
constexpr int16_t kPatternCountStep = 28;   // the count byte

EmulatorState& Emu() { return gKit.emulator; }

uint8_t Arg(const std::string& args, size_t index) { return static_cast<uint8_t>(args[index]); }

// Waits for argument bytes of a command (or of a step of the pattern repeat).
void CollectArguments(int16_t command, int count) {
  EmulatorState& emu = Emu();
  emu.parseState = 2;
  emu.avatarState = static_cast<int16_t>(count);
  emu.avatarCommand = command;
  emu.avatarArgs.clear();
}

void RunSetAttribute(const std::string& args) { SetAttribute(Arg(args, 0)); }       // ^V^A
void RunBlink(const std::string&) { SetBlink(); }                                    // ^V^B
void RunCursorUp(const std::string&) { MoveCursorBy(-1, 0); }                        // ^V^C
void RunCursorDown(const std::string&) { MoveCursorBy(1, 0); }                       // ^V^D
void RunCursorLeft(const std::string&) { MoveCursorBy(0, -1); }                      // ^V^E
void RunCursorRight(const std::string&) { MoveCursorBy(0, 1); }                      // ^V^F
void RunClearToEndOfLine(const std::string&) { EraseToEndOfLine(); }                 // ^V^G
void RunGoTo(const std::string& args) { MoveCursorTo(Arg(args, 0), Arg(args, 1)); } // ^V^H
void RunInsertMode(const std::string&) { SetInsertMode(true); }                      // ^V^I
// ^V^J / ^V^K: lines, top, left, bottom, right.
void RunScrollUp(const std::string& args) {
  ScrollAreaInWindow(0, Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4));
}
void RunScrollDown(const std::string& args) {
  ScrollAreaInWindow(1, Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4));
}
// ^V^L: attribute, lines, columns.
void RunClearArea(const std::string& args) {
  FillAreaFromCursor(Arg(args, 1), Arg(args, 2), Cell{' ', Arg(args, 0)});
}
// ^V^M: attribute, character, lines, columns.
void RunFillArea(const std::string& args) {
  FillAreaFromCursor(Arg(args, 2), Arg(args, 3), Cell{Arg(args, 1), Arg(args, 0)});
}
void RunDeleteCharacter(const std::string&) { DeleteCharacter(); }  // ^V^N

// ^V^Y step 1: the pattern's length.
void RunPatternLength(const std::string& args) {
  const int length = Arg(args, 0);
  if (length > 0) {
    CollectArguments(kPatternBytesStep, length);
    return;
  }
  Emu().avatarPattern.clear();
  CollectArguments(kPatternCountStep, 1);
}

struct AvatarRoute {
  uint8_t commandByte;
  uint8_t argumentCount;
  bool endsInsertMode;
  void (*run)(const std::string& args);
};

// Sorted by command byte.
constexpr std::array kAvatarRoutes{
    AvatarRoute{1, 1, true, RunSetAttribute},     AvatarRoute{2, 0, true, RunBlink},
    AvatarRoute{3, 0, true, RunCursorUp},         AvatarRoute{4, 0, true, RunCursorDown},
    AvatarRoute{5, 0, true, RunCursorLeft},       AvatarRoute{6, 0, true, RunCursorRight},
    AvatarRoute{7, 0, true, RunClearToEndOfLine}, AvatarRoute{8, 2, true, RunGoTo},
    AvatarRoute{9, 0, false, RunInsertMode},      AvatarRoute{10, 5, true, RunScrollUp},
    AvatarRoute{11, 5, true, RunScrollDown},      AvatarRoute{12, 3, true, RunClearArea},
    AvatarRoute{13, 4, true, RunFillArea},        AvatarRoute{14, 0, true, RunDeleteCharacter},
    AvatarRoute{kPatternLengthStep, 1, false, RunPatternLength},
};
static_assert(std::ranges::is_sorted(kAvatarRoutes, {}, &AvatarRoute::commandByte));

constexpr auto kAvatarRouteIndex = RouteIndexByByte(kAvatarRoutes, &AvatarRoute::commandByte);

const AvatarRoute* FindAvatarRoute(uint8_t code) {
  const uint8_t place = kAvatarRouteIndex[code];
  return place == 0 ? nullptr : &kAvatarRoutes[place - 1];
}

// The collected bytes of the command in avatarCommand are complete.
void RunCollected(int16_t command, const std::string& args) {
  EmulatorState& emu = Emu();
  switch (command) {
    case kPlainRepeat:
      // A row's piece at a time: inside a pattern repeat, the repeat's allowance may end it.
      for (int left = Arg(args, 1); left > 0 && RepeatMayGoOn();) {
        const int piece = std::min(left, CellsLeftOnRow());
        RepeatCharacter(Arg(args, 0), piece);
        left -= piece;
      }
      return;
    case kPatternBytesStep:
      emu.avatarPattern = args;
      CollectArguments(kPatternCountStep, 1);
      return;
    case kPatternCountStep: {
      emu.patternCount = Arg(args, 0);
      // Taken out of the state first: the pattern's own bytes go back through the parser.
      std::string pattern = std::move(emu.avatarPattern);
      emu.avatarPattern.clear();
      RepeatPattern(pattern);
      ComputeCellOffset();
      return;
    }
    default:
      if (const AvatarRoute* route = FindAvatarRoute(static_cast<uint8_t>(command))) {
        route->run(args);
      }
      return;
  }
}

}  // namespace

void StartAvatarCommand() {
  EmulatorState& emu = Emu();
  emu.avatarState = -1;
  emu.avatarArgs.clear();
  emu.parseState = 2;
}

void StartPlainRepeat() { CollectArguments(kPlainRepeat, 2); }

const uint8_t* OnAvatarCommand(const uint8_t* at, const uint8_t*) {
  EmulatorState& emu = Emu();
  emu.avatarState = 0;
  const AvatarRoute* route = FindAvatarRoute(*at);
  if (route == nullptr) {
    // Not a command: the byte is text.
    emu.parseState = 0;
    return at;
  }
  if (route->endsInsertMode) SetInsertMode(false);
  if (route->argumentCount > 0) {
    CollectArguments(route->commandByte, route->argumentCount);
    return at + 1;
  }
  emu.parseState = 0;
  route->run(std::string());
  return at + 1;
}

const uint8_t* OnAvatarArguments(const uint8_t* at, const uint8_t* end) {
  EmulatorState& emu = Emu();
  // Every byte is an argument, whatever its value: as many as are still due, at once.
  const size_t taken = std::min(static_cast<size_t>(emu.avatarState), static_cast<size_t>(end - at));
  emu.avatarArgs.append(reinterpret_cast<const char*>(at), taken);
  emu.avatarState = static_cast<int16_t>(emu.avatarState - static_cast<int>(taken));
  if (emu.avatarState > 0) return at + taken;
  emu.parseState = 0;
  const std::string args = std::move(emu.avatarArgs);
  emu.avatarArgs.clear();
  RunCollected(emu.avatarCommand, args);
  return at + taken;
}

}  // namespace tocsinet
