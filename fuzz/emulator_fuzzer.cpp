// Fuzzes the local screen emulator: any bytes, in a text window chosen by the first bytes,
// with AVATAR on or off. After every byte the cursor is inside the window, the parser in a
// known state and no pattern repeat has drawn past its allowance; at the end no cell outside
// the window has changed. The same bytes are then drawn again in texts of varying length (the
// block path) and must leave the same cells, cursor and attribute.
//
// Input: five bytes that choose the window (emulator_window.h), then the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/pattern.h"
#include "doorkit/state/kit_state.h"
#include "fuzz/emulator_window.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

[[noreturn]] void Fail(const char* what, size_t at) {
  std::fprintf(stderr, "emulator fuzzer: %s after input byte %zu\n", what, at);
  std::abort();
}

void CheckState(size_t at) {
  const EmulatorState& emu = gKit.emulator;
  if (emu.windowLeft < 1 || emu.windowRight > 80 || emu.windowTop < 1 || emu.windowBottom > 25 ||
      emu.windowLeft > emu.windowRight || emu.windowTop > emu.windowBottom) {
    Fail("the window is off the screen", at);
  }
  if (emu.cursorColumn < emu.windowLeft || emu.cursorColumn > emu.windowRight ||
      emu.cursorRow < emu.windowTop || emu.cursorRow > emu.windowBottom) {
    Fail("the cursor left the window", at);
  }
  if (emu.savedColumn < emu.windowLeft || emu.savedColumn > emu.windowRight ||
      emu.savedRow < emu.windowTop || emu.savedRow > emu.windowBottom) {
    Fail("the saved position left the window", at);
  }
  if (emu.cellOffset != (emu.cursorRow - 1) * 160 + emu.cursorColumn * 2 - 2) {
    Fail("the cell offset does not follow the cursor", at);
  }
  if (gKit.currentAttribute < 0 || gKit.currentAttribute > 255) Fail("attribute out of range", at);
  if (emu.parseState < 0 || emu.parseState > 2 || emu.musicState < 0 || emu.musicState > 2 ||
      emu.avatarState < -1 || emu.avatarState > 255) {
    Fail("parser state out of range", at);
  }
  if (emu.avatarArgs.size() > 255 || emu.avatarPattern.size() > 255 || emu.musicText.size() > 256) {
    Fail("a parser buffer grew past its bound", at);
  }
  if (emu.repeatDepth != 0) Fail("a pattern repeat did not unwind", at);
  // The allowance is looked at before every step of the parser: the last step (at most 16
  // characters, a row of a plain repeat, a clear) may draw a little past it.
  if (emu.repeatDrawn > kMaxRepeatDraw + 16 * 256) Fail("a pattern repeat drew past its allowance", at);
  if (emu.insertMode != 0 && emu.insertMode != 1) Fail("insert mode out of range", at);
}

// The screen filled with values the emulator is unlikely to write, so a stray write shows,
// and the emulator in the window the first five bytes choose.
void StartScreen(TestMachine& machine, const uint8_t* data) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    machine.screen[i] = static_cast<uint8_t>(i * 7 + 3);
    machine.screen[i + 1] = static_cast<uint8_t>(0xA5 ^ (i >> 3));
  }
  StartFuzzerEmulator(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TestMachine* machine = new TestMachine();  // installs itself; kept for every run
  if (size < 5) return 0;
  StartScreen(*machine, data);
  // ResetEmulator drew nothing; the window is fixed from here on.
  uint8_t before[kScreenBytes];
  std::memcpy(before, machine->screen, sizeof before);
  CheckState(0);
  for (size_t i = 5; i < size; ++i) {
    EmulateChar(data[i]);
    CheckState(i);
  }
  const EmulatorState& emu = gKit.emulator;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool inside = row >= emu.windowTop && row <= emu.windowBottom &&
                          column >= emu.windowLeft && column <= emu.windowRight;
      const int at = ((row - 1) * kScreenColumns + column - 1) * 2;
      if (!inside && (machine->screen[at] != before[at] || machine->screen[at + 1] != before[at + 1])) {
        Fail("a cell outside the window changed", size);
      }
    }
  }
  // Again in texts whose lengths the bytes themselves choose: the same screen.
  uint8_t byByte[kScreenBytes];
  std::memcpy(byByte, machine->screen, sizeof byByte);
  const int16_t row = emu.cursorRow, column = emu.cursorColumn, attribute = gKit.currentAttribute;
  StartScreen(*machine, data);
  for (size_t at = 5; at < size;) {
    const size_t length = std::min<size_t>(size - at, 1 + (data[at] * 31u) % 113u);
    EmulateText(std::string_view(reinterpret_cast<const char*>(data + at), length));
    at += length;
  }
  CheckState(size);
  if (std::memcmp(byByte, machine->screen, sizeof byByte) != 0 || row != emu.cursorRow ||
      column != emu.cursorColumn || attribute != gKit.currentAttribute) {
    Fail("drawn in texts, the bytes leave another screen than one at a time", size);
  }
  return 0;
}
