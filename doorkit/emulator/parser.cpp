// Owns: EmulateText, EmulateChar and ResetEmulator, the loop over the parser states, the
// text rules, the escape, ANSI control sequences and ANSI music. The AVATAR states are in
// avatar.cpp.
//
// Each state's routine takes all the bytes that are its own at once: the text rules a whole
// run of characters, which is drawn as one block, the sequence rules every parameter byte up
// to the final one. What a byte means in a state comes from tables made when the program is
// compiled from the sorted route tables below.
//
// Follows the ANSI control sequences of ECMA-48 (ANSI X3.64) in the subset the PC's
// ANSI.SYS drew, the BBS convention for ANSI music, and AVATAR/0 with the AVATAR/0+
// extensions (FSC-0025, FSC-0037). Where this parser differs:
// - Only CUP/HVP (H, f), CUU, CUD, CUF, CUB (A to D), ED (J), EL (K), SGR (m), DSR (n) and
//   the ANSI.SYS save and restore (s, u). ED clears the whole window and EL the rest of the
//   row whatever their parameter; DSR is read and never answered (the local screen sends
//   nothing anywhere).
// - ESC [ M starts ANSI music (ESC [ M F ... ^N, or ESC ends it) instead of ECMA-48 DL;
//   the music is swallowed, never played. Any other byte after ESC [ M ends it and is text.
// - No private markers or intermediates: "?", "=", ">" or a blank inside a sequence end it
//   and are drawn, and the bytes after them are drawn too (ESC [?7h draws "?7h").
// - A parameter grows only while it is below 199; a further digit ends the sequence and is
//   drawn. At most ten parameters are kept, later ones are dropped; a ";" with no digit
//   before it stores nothing, so the parameters after it move up (ESC [;5H is row 5).
// - CUP counts from the window's top-left corner; every move is forced into the window.
// - The cursor wraps at once after the window's last column (no pending wrap). LF keeps
//   the column, BS blanks the cell it moves onto, TAB stops every eight columns, FF clears
//   the window in attribute 3, and every other control code (BEL included) is a glyph.
// - SGR knows 0, 1, 5, 7, 30 to 37 and 40 to 47. 7 swaps the colours once in the attribute
//   itself, so a later 7 swaps them back and 0 gives 7 either way.
// - AVATAR (when enabled): see avatar.cpp for its own list.
#include "doorkit/emulator/parser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "doorkit/emulator/cells.h"
#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/interpreter.h"
#include "doorkit/emulator/pattern.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

constexpr uint8_t kBs = 8, kTab = 9, kLf = 10, kFf = 12, kCr = 13, kShiftOut = 14;
constexpr uint8_t kCtrlV = 22, kCtrlY = 25, kEsc = 27;
constexpr int kMaxCsiParameters = 10;
// A parameter stops growing here; the next digit ends the sequence.
constexpr int kMaxCsiNumber = 199;
// The music is never played, so only its start is kept: a caller cannot grow it for ever.
constexpr size_t kMaxMusicText = 256;

EmulatorState& Emu() { return gKit.emulator; }

void EndSequence() { Emu().parseState = 0; }

// --- The text rules ---

void StartEscape() {
  EmulatorState& emu = Emu();
  emu.parseState = 1;
  emu.avatarState = 0;
}

// ^V and ^Y start AVATAR commands when AVATAR is on; otherwise they are dropped.
void RunCtrlV() {
  if (gKit.avatarEnabled != 0) StartAvatarCommand();
}
void RunCtrlY() {
  if (gKit.avatarEnabled != 0) StartPlainRepeat();
}

// The routes' tables hold their bytes and what each does is chosen by a switch, not by a
// pointer in the table: a table of pointers is relocated at every start of a
// position-independent program, into a page each running door writes.
struct TextControl {
  uint8_t code;
};

// Sorted by code. Every other byte, BEL and the other control codes included, is drawn.
constexpr std::array kTextControls{
    TextControl{kBs},    TextControl{kTab},   TextControl{kLf},    TextControl{kFf},
    TextControl{kCr},    TextControl{kCtrlV}, TextControl{kCtrlY}, TextControl{kEsc},
};
static_assert(std::ranges::is_sorted(kTextControls, {}, &TextControl::code));
constexpr auto kTextControlIndex = RouteIndexByByte(kTextControls, &TextControl::code);

void RunTextControl(uint8_t code) {
  switch (code) {
    case kBs: Backspace(); break;
    case kTab: Tab(); break;
    case kLf: LineFeed(); break;
    case kFf: FormFeed(); break;
    case kCr: CarriageReturn(); break;
    case kCtrlV: RunCtrlV(); break;
    case kCtrlY: RunCtrlY(); break;
    case kEsc: StartEscape(); break;
  }
}

bool IsTextControl(uint8_t code) { return kTextControlIndex[code] != 0; }

// --- ANSI control sequences ---

struct CsiArgs {
  const int16_t* parameters;
  int count;  // how many were stored
};

// The parameter at index, 1 when it is 0 or was never given.
int GetCsiArg(const CsiArgs& args, int index) {
  const int value = args.parameters[index];
  return value == 0 ? 1 : value;
}

const EmulatorState& Window() { return gKit.emulator; }

// CUP / HVP (ECMA-48): row and column from the window's corner.
void RunCursorPosition(const CsiArgs& args) {
  MoveCursorTo(GetCsiArg(args, 0) + Window().windowTop - 1,
               GetCsiArg(args, 1) + Window().windowLeft - 1);
}
void RunCursorUp(const CsiArgs& args) { MoveCursorBy(-GetCsiArg(args, 0), 0); }     // CUU
void RunCursorDown(const CsiArgs& args) { MoveCursorBy(GetCsiArg(args, 0), 0); }    // CUD
void RunCursorForward(const CsiArgs& args) { MoveCursorBy(0, GetCsiArg(args, 0)); } // CUF
void RunCursorBack(const CsiArgs& args) { MoveCursorBy(0, -GetCsiArg(args, 0)); }   // CUB
void RunEraseDisplay(const CsiArgs&) { ClearWindow(); }                             // ED
void RunEraseLine(const CsiArgs&) { EraseToEndOfLine(); }                           // EL
void RunGraphicRendition(const CsiArgs& args) {                                     // SGR
  SetGraphicRendition(args.parameters, args.count);
}
void RunStatusReport(const CsiArgs&) {}  // DSR: nothing is ever sent back
void RunSaveCursor(const CsiArgs&) { SaveCursor(); }        // ANSI.SYS SCP
void RunRestoreCursor(const CsiArgs&) { RestoreCursor(); }  // ANSI.SYS RCP

struct CsiRoute {
  char finalByte;
  bool storesParameter;  // the number being read becomes a parameter first
};

// Sorted by final byte.
constexpr std::array kCsiRoutes{
    CsiRoute{'A', true},  CsiRoute{'B', true},  CsiRoute{'C', true},  CsiRoute{'D', true},
    CsiRoute{'H', true},  CsiRoute{'J', false}, CsiRoute{'K', false}, CsiRoute{'f', true},
    CsiRoute{'m', true},  CsiRoute{'n', false}, CsiRoute{'s', false}, CsiRoute{'u', false},
};
static_assert(std::ranges::is_sorted(kCsiRoutes, {}, &CsiRoute::finalByte));

void RunCsiRoute(char finalByte, const CsiArgs& args) {
  switch (finalByte) {
    case 'A': RunCursorUp(args); break;
    case 'B': RunCursorDown(args); break;
    case 'C': RunCursorForward(args); break;
    case 'D': RunCursorBack(args); break;
    case 'H': case 'f': RunCursorPosition(args); break;
    case 'J': RunEraseDisplay(args); break;
    case 'K': RunEraseLine(args); break;
    case 'm': RunGraphicRendition(args); break;
    case 'n': RunStatusReport(args); break;
    case 's': RunSaveCursor(args); break;
    case 'u': RunRestoreCursor(args); break;
  }
}

// What a byte is inside a sequence: one of these, or kCsiFirstRoute + the place of its route.
enum CsiByte : uint8_t { kCsiOther, kCsiDigit, kCsiSeparator, kCsiMusic, kCsiFirstRoute };

constexpr std::array<uint8_t, 256> MakeCsiBytes() {
  std::array<uint8_t, 256> kinds{};
  const auto routes = RouteIndexByByte(kCsiRoutes, &CsiRoute::finalByte);
  for (size_t code = 0; code < 256; ++code) {
    if (routes[code] != 0) kinds[code] = static_cast<uint8_t>(kCsiFirstRoute + routes[code] - 1);
  }
  for (char digit = '0'; digit <= '9'; ++digit) kinds[static_cast<uint8_t>(digit)] = kCsiDigit;
  kinds[';'] = kCsiSeparator;
  kinds['M'] = kCsiMusic;
  return kinds;
}
constexpr auto kCsiBytes = MakeCsiBytes();
static_assert(kCsiFirstRoute + kCsiRoutes.size() <= 256);

// The number read so far becomes the next parameter, when it has a digit and there is room.
void StoreCsiParameter() {
  EmulatorState& emu = Emu();
  if (emu.csiDigitSeen == 1 && emu.csiCount < kMaxCsiParameters) {
    emu.csiParams[emu.csiCount] = emu.csiNumber;
    ++emu.csiCount;
  }
  // A parameter past the tenth is dropped on its own rather than run into the next one.
  emu.csiNumber = 0;
  emu.csiDigitSeen = 0;
}

void StartCsi() {
  EmulatorState& emu = Emu();
  emu.parseState = 2;
  emu.csiNumber = 0;
  emu.csiCount = 0;
  emu.csiDigitSeen = 0;
  emu.csiParams.fill(1);
}

const uint8_t* AsBytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

}  // namespace

EmuState EmuStateOf() {
  const EmulatorState& emu = Emu();
  switch (emu.parseState) {
    case 1:
      return EmuState::Escape;
    case 2:
      if (emu.musicState == 1) return EmuState::MusicStart;
      if (emu.musicState == 2) return EmuState::MusicText;
      if (emu.avatarState == -1) return EmuState::AvatarCommand;
      if (emu.avatarState > 0) return EmuState::AvatarArguments;
      return EmuState::Csi;
    default:
      return EmuState::Text;
  }
}

namespace {

// Every byte from at to end, each state's routine taking what is its own.
void RunStates(const uint8_t* at, const uint8_t* const end) {
  // The bytes of a pattern repeat stop where its allowance is spent.
  const bool inRepeat = gKit.emulator.repeatDepth > 0;
  while (at < end) {
    if (inRepeat && !RepeatMayGoOn()) return;
    switch (EmuStateOf()) {
      case EmuState::Text: at = OnText(at, end); break;
      case EmuState::Escape: at = OnEscape(at, end); break;
      case EmuState::Csi: at = OnCsi(at, end); break;
      case EmuState::MusicStart: at = OnMusicStart(at, end); break;
      case EmuState::MusicText: at = OnMusicText(at, end); break;
      case EmuState::AvatarCommand: at = OnAvatarCommand(at, end); break;
      case EmuState::AvatarArguments: at = OnAvatarArguments(at, end); break;
    }
  }
}

}  // namespace

void EmulateText(std::string_view text) {
  // One look at the machine for the whole text; every cell after that is a store.
  const ScreenHold hold;
  const uint8_t* at = AsBytes(text);
  RunStates(at, at + text.size());
}

// A single byte draws at most a few cells, each reached through the machine as it is written:
// holding the screen for one byte would cost as much as the byte itself.
void EmulateChar(uint8_t code) {
  const EmulatorState& emu = gKit.emulator;
  // The most common byte on its own: a character under the text rules, drawn as they draw it.
  if (emu.parseState == 0 && !IsTextControl(code) && emu.insertMode == 0 && emu.repeatDepth == 0) {
    PutCharacter(code);
    return;
  }
  RunStates(&code, &code + 1);
}

void ResetEmulator() {
  EmulatorState& emu = gKit.emulator;
  gKit.currentAttribute = 7;
  emu.parseState = 0;
  emu.musicState = 0;
  // The rest of the parser goes idle too, so that no half-read command survives a reset.
  emu.avatarState = 0;
  emu.avatarCommand = 0;
  emu.avatarArgs.clear();
  emu.avatarPattern.clear();
  emu.musicText.clear();
  emu.insertMode = 0;
  emu.repeatDepth = 0;
  emu.ansiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
  SetWindow(1, 1, 80, 23);
}

const uint8_t* OnText(const uint8_t* at, const uint8_t* end) {
  // For as long as the text rules hold: runs of characters, control codes, and the ESC [
  // sequences between them (most escapes in art), whose parameters are read here and now as
  // the after-ESC rule and the sequence rules would read them next.
  EmulatorState& emu = Emu();
  while (at < end) {
    const uint8_t control = kTextControlIndex[*at];
    if (control == 0) {
      const uint8_t* run = at + 1;
      while (run < end && !IsTextControl(*run)) ++run;
      DrawText(at, static_cast<size_t>(run - at));
      at = run;
      continue;
    }
    if (*at == kEsc && end - at > 1 && at[1] == '[') {
      emu.avatarState = 0;
      StartCsi();
      at = OnCsi(at + 2, end);
    } else {
      RunTextControl(kTextControls[control - 1].code);
      ++at;
    }
    // A sequence still open is the next state's to read.
    if (emu.parseState != 0) return at;
  }
  return at;
}

const uint8_t* OnEscape(const uint8_t* at, const uint8_t*) {
  if (*at == '[') {
    StartCsi();
    return at + 1;
  }
  // The ESC is dropped; the byte after it is plain text.
  EndSequence();
  return at;
}

const uint8_t* OnCsi(const uint8_t* at, const uint8_t* end) {
  EmulatorState& emu = Emu();
  // The number being read stays here while its digits come, and goes back at the end.
  int number = emu.csiNumber;
  bool digitSeen = emu.csiDigitSeen != 0;
  auto keep = [&] {
    emu.csiNumber = static_cast<int16_t>(number);
    emu.csiDigitSeen = digitSeen ? 1 : 0;
  };
  for (; at < end; ++at) {
    const uint8_t kind = kCsiBytes[*at];
    if (kind == kCsiDigit) {
      if (number >= kMaxCsiNumber) break;
      number = number * 10 + (*at - '0');
      digitSeen = true;
      continue;
    }
    keep();
    if (kind == kCsiSeparator) {
      StoreCsiParameter();
      number = 0;
      digitSeen = false;
      continue;
    }
    if (kind == kCsiMusic) {
      emu.musicState = 1;
      return at + 1;
    }
    if (kind == kCsiOther) break;
    EndSequence();
    const CsiRoute& route = kCsiRoutes[kind - kCsiFirstRoute];
    if (route.storesParameter) StoreCsiParameter();
    RunCsiRoute(route.finalByte, CsiArgs{emu.csiParams.data(), emu.csiCount});
    return at + 1;
  }
  keep();
  // A byte that is no part of a sequence (or a digit past the largest number) ends it and
  // is text.
  if (at < end) EndSequence();
  return at;
}

const uint8_t* OnMusicStart(const uint8_t* at, const uint8_t*) {
  EmulatorState& emu = Emu();
  if (*at == 'F') {
    emu.musicState = 2;
    emu.musicText.clear();
    return at + 1;
  }
  emu.musicState = 0;
  EndSequence();
  return at;
}

const uint8_t* OnMusicText(const uint8_t* at, const uint8_t* end) {
  EmulatorState& emu = Emu();
  const uint8_t* stop = std::find_if(at, end, [](uint8_t code) { return code == kShiftOut || code == kEsc; });
  const size_t room = kMaxMusicText - std::min(kMaxMusicText, emu.musicText.size());
  emu.musicText.append(reinterpret_cast<const char*>(at),
                       std::min(room, static_cast<size_t>(stop - at)));
  if (stop == end) return end;
  emu.musicText.clear();
  emu.musicState = 0;
  EndSequence();
  // ^N is the music's own end; an ESC ends it and starts the next sequence.
  return *stop == kShiftOut ? stop + 1 : stop;
}

}  // namespace tocsinet
