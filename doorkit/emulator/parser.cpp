// Owns: EmulateChar and ResetEmulator, the text rules, the escape, ANSI control sequences
// and ANSI music. The AVATAR states are in avatar.cpp.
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

#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/interpreter.h"
#include "doorkit/state/kit_state.h"

namespace {

constexpr uint8_t kBs = 8, kTab = 9, kLf = 10, kFf = 12, kCr = 13, kShiftOut = 14;
constexpr uint8_t kCtrlV = 22, kCtrlY = 25, kEsc = 27;
constexpr int kMaxCsiParameters = 10;
// The music is never played, so only its start is kept: a caller cannot grow it for ever.
constexpr size_t kMaxMusicText = 256;

EmulatorState& Emu() { return gKit.emulator; }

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
  void (*run)(const CsiArgs&);
};

// Sorted by final byte for the lookup.
constexpr std::array kCsiRoutes{
    CsiRoute{'A', true, RunCursorUp},      CsiRoute{'B', true, RunCursorDown},
    CsiRoute{'C', true, RunCursorForward}, CsiRoute{'D', true, RunCursorBack},
    CsiRoute{'H', true, RunCursorPosition}, CsiRoute{'J', false, RunEraseDisplay},
    CsiRoute{'K', false, RunEraseLine},    CsiRoute{'f', true, RunCursorPosition},
    CsiRoute{'m', true, RunGraphicRendition}, CsiRoute{'n', false, RunStatusReport},
    CsiRoute{'s', false, RunSaveCursor},   CsiRoute{'u', false, RunRestoreCursor},
};
static_assert(std::ranges::is_sorted(kCsiRoutes, {}, &CsiRoute::finalByte));

const CsiRoute* FindCsiRoute(uint8_t code) {
  const auto* found = std::ranges::lower_bound(kCsiRoutes, static_cast<char>(code), {},
                                               &CsiRoute::finalByte);
  if (found == kCsiRoutes.end() || found->finalByte != static_cast<char>(code)) return nullptr;
  return found;
}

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

void EndSequence() { Emu().parseState = 0; }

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

void EmulateChar(uint8_t code) {
  switch (EmuStateOf()) {
    case EmuState::Text: OnText(code); break;
    case EmuState::Escape: OnEscape(code); break;
    case EmuState::Csi: OnCsi(code); break;
    case EmuState::MusicStart: OnMusicStart(code); break;
    case EmuState::MusicText: OnMusicText(code); break;
    case EmuState::AvatarCommand: OnAvatarCommand(code); break;
    case EmuState::AvatarArguments: OnAvatarArgument(code); break;
  }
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

void OnText(uint8_t code) {
  EmulatorState& emu = Emu();
  switch (code) {
    case kCtrlV:
      if (gKit.avatarEnabled != 0) StartAvatarCommand();
      break;
    case kCtrlY:
      if (gKit.avatarEnabled != 0) StartPlainRepeat();
      break;
    case kFf:
      FormFeed();
      break;
    case kEsc:
      emu.parseState = 1;
      emu.avatarState = 0;
      break;
    case kCr:
      CarriageReturn();
      break;
    case kLf:
      LineFeed();
      break;
    case kBs:
      Backspace();
      break;
    case kTab:
      Tab();
      break;
    default:
      DrawCharacter(code);
      break;
  }
}

void OnEscape(uint8_t code) {
  if (code == '[') {
    StartCsi();
    return;
  }
  // The ESC is dropped; the byte after it is plain text.
  EndSequence();
  OnText(code);
}

void OnCsi(uint8_t code) {
  EmulatorState& emu = Emu();
  if (code == 'M') {
    emu.musicState = 1;
    return;
  }
  if (code >= '0' && code <= '9') {
    if (emu.csiNumber < 199) {
      emu.csiNumber = static_cast<int16_t>(emu.csiNumber * 10 + (code - '0'));
      emu.csiDigitSeen = 1;
      return;
    }
    EndSequence();
    OnText(code);
    return;
  }
  if (code == ';') {
    StoreCsiParameter();
    return;
  }
  const CsiRoute* route = FindCsiRoute(code);
  EndSequence();
  if (route == nullptr) {
    OnText(code);
    return;
  }
  if (route->storesParameter) StoreCsiParameter();
  route->run(CsiArgs{emu.csiParams.data(), emu.csiCount});
}

void OnMusicStart(uint8_t code) {
  EmulatorState& emu = Emu();
  if (code == 'F') {
    emu.musicState = 2;
    emu.musicText.clear();
    return;
  }
  emu.musicState = 0;
  EndSequence();
  OnText(code);
}

void OnMusicText(uint8_t code) {
  EmulatorState& emu = Emu();
  if (code == kShiftOut || code == kEsc) {
    emu.musicText.clear();
    emu.musicState = 0;
    EndSequence();
    // An ESC ends the music and starts the next sequence.
    if (code == kEsc) OnText(code);
    return;
  }
  if (emu.musicText.size() < kMaxMusicText) emu.musicText.push_back(static_cast<char>(code));
}
