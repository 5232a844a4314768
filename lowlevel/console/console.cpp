// Owns: the BIOS keyboard, clock, video and number services.
#include "lowlevel/console/console.h"

#include <cstring>

#include "platform/machine.h"

namespace tocsinet {

LowLevelState gLowLevel;

int16_t TestAltKey() { return (CurrentMachine().ShiftFlags() & kShiftAlt) != 0 ? 0 : -1; }

int16_t BiosReadKey() {
  uint16_t key = 0;
  if (!CurrentMachine().TakeKey(key)) return 0;
  if (CharOf(key) != 0) return CharOf(key);
  return static_cast<int16_t>(-ScanOf(key));
}

void BiosKeyWaiting(int16_t& waiting) {
  uint16_t key = 0;
  waiting = CurrentMachine().PeekKey(key) ? -1 : 0;
}

uint32_t BiosTicks() { return CurrentMachine().ReadTicks(); }

void WaitTicks(int32_t n) {
  Machine& machine = CurrentMachine();
  int64_t left = n < 0 ? -static_cast<int64_t>(n) : n;
  uint32_t last = machine.ReadTicks();
  while (left > 0) {
    // Nothing is done before the last change, so the machine may sleep until it. The count
    // starts again at midnight, which is a change like any other; a plan past it ends there.
    int64_t wakeAt = static_cast<int64_t>(last) + left;
    machine.SetWakeTick(last, static_cast<uint32_t>(wakeAt > kTicksPerDay ? kTicksPerDay : wakeAt));
    machine.Sleep(false);
    machine.ClearWakeTick();
    uint32_t now = machine.ReadTicks();
    // The changes since the last reading: the count only moves on, a tick at a time, and
    // wraps at midnight.
    left -= (static_cast<int64_t>(now) - last + kTicksPerDay) % kTicksPerDay;
    last = now;
  }
}

int16_t CharCodeAt(const std::string& text, int32_t position) {
  if (position == 0 || static_cast<uint32_t>(position) > text.size()) return -1;
  return static_cast<unsigned char>(text[static_cast<std::size_t>(position - 1)]);
}

void SetVideoSegment(uint16_t segment) { gLowLevel.screenSegment = segment; }

int16_t DetectVideoAdapter() {
  if (gLowLevel.adapterAnswer != 0) return gLowLevel.adapterAnswer;
  Machine& machine = CurrentMachine();
  bool mono = machine.ReadBiosData(0x63) == 0xB4;
  auto decide = [&]() -> int16_t {
    // 1: a Hercules card toggles the vertical-retrace bit of 3BAh; an MDA does not.
    if (mono) {
      uint8_t first = machine.ReadPort(0x3BA) & 0x80;
      for (int i = 0; i < 32768; ++i) {
        if ((machine.ReadPort(0x3BA) & 0x80) != first) return 2;
      }
    }
    // 2: the VGA display combination code.
    Registers vga;
    vga.ax = 0x1A00;
    machine.Interrupt(0x10, vga);
    if (vga.Al() == 0x1A) {
      uint8_t d = vga.Bl();
      if (d == 7) return mono ? 6 : 11;
      if (d == 8) return mono ? 6 : 7;
    }
    // 3: the EGA information service.
    Registers ega;
    ega.ax = 0x1200;
    ega.bx = 0x0010;
    machine.Interrupt(0x10, ega);
    if (ega.Bl() != 0x10) {
      if ((ega.Cl() & 6) != 6) return ega.Bh() == 0 ? 5 : 4;
      if (ega.Bh() == 0) return 10;
    }
    // 4 and 5: MDA, CGA or MCGA.
    if (mono) return 1;
    Registers mcga;
    mcga.ax = 0x1A00;
    machine.Interrupt(0x10, mcga);
    if (mcga.Al() == 0) return 3;
    return mcga.Bl() == 0x0B ? 8 : 9;
  };
  gLowLevel.adapterAnswer = decide();
  return gLowLevel.adapterAnswer;
}

void VideoWrite(const std::string& text, int row, int column, int attribute) {
  Machine& machine = CurrentMachine();
  if (gLowLevel.screenSegment == 0) {
    if (machine.ReadBiosData(0x63) == 0xB4) {
      gLowLevel.screenSegment = 0xB000;
    } else {
      gLowLevel.screenSegment = 0xB800;
      Registers ega;
      ega.ax = 0x1200;
      ega.bx = 0x0010;
      machine.Interrupt(0x10, ega);
      // A CGA snows unless it is written during retrace; every screen segment is the same
      // memory here, so the port is only remembered.
      if (ega.Bl() == 0x10) gLowLevel.retracePort = 0x3DA;
    }
  }
  if (text.empty()) return;
  uint8_t* memory = machine.ScreenMemory();
  // The row counts modulo 256; the column is taken as given, however far off the screen.
  long long offset = ((static_cast<long long>(row) - 1) & 0xFF) * 160 + (static_cast<long long>(column) - 1) * 2;
  const auto colour = static_cast<uint8_t>(attribute & 0xFF);
  // The status line's time field is written again at every time check, a caller's every
  // key: the screen has changed only when a cell has.
  bool changed = false;
  for (unsigned char c : text) {
    // Screen memory is 4000 bytes; cells before or past it are not on the screen.
    if (offset >= kScreenBytes) break;
    if (offset >= 0 && (memory[offset] != c || memory[offset + 1] != colour)) {
      memory[offset] = c;
      memory[offset + 1] = colour;
      changed = true;
    }
    offset += 2;
  }
  if (changed) machine.ScreenChanged();
}

int32_t ParseNumber(const std::string& text) {
  std::size_t i = 0;
  std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  uint32_t value = 0;
  if (i < n && text[i] == '&') {
    i += 2;
    for (; i < n; ++i) {
      int c = static_cast<unsigned char>(text[i]);
      int digit = (c - 48 >= 0 && c - 48 <= 9) ? c - 48 : ((c - 48) & 31) - 7;
      value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = false;
  if (i < n && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

void BiosScrollWindow(bool down, int lines, uint8_t attribute, int top, int left, int bottom,
                      int right) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > kScreenRows - 1) bottom = kScreenRows - 1;
  if (right > kScreenColumns - 1) right = kScreenColumns - 1;
  if (top > bottom || left > right) return;
  uint8_t* memory = CurrentMachine().ScreenMemory();
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0 (or too many) blanks it all
  int width = (right - left + 1) * 2;
  auto rowAt = [&](int row) { return memory + row * 160 + left * 2; };
  if (!down) {
    for (int row = top; row + lines <= bottom; ++row) std::memmove(rowAt(row), rowAt(row + lines), width);
    for (int row = bottom - lines + 1; row <= bottom; ++row) {
      for (int x = 0; x < width; x += 2) {
        rowAt(row)[x] = ' ';
        rowAt(row)[x + 1] = attribute;
      }
    }
  } else {
    for (int row = bottom; row - lines >= top; --row) std::memmove(rowAt(row), rowAt(row - lines), width);
    for (int row = top; row < top + lines; ++row) {
      for (int x = 0; x < width; x += 2) {
        rowAt(row)[x] = ' ';
        rowAt(row)[x + 1] = attribute;
      }
    }
  }
  CurrentMachine().ScreenChanged();
}

void BiosSetCursor(int row, int column) { CurrentMachine().SetHardwareCursor(row, column); }

std::string ReadLocalKey() {
  uint16_t key = 0;
  if (!CurrentMachine().TakeKey(key)) return {};
  if (CharOf(key) != 0) return std::string(1, static_cast<char>(CharOf(key)));
  std::string extended(1, '\0');
  extended += static_cast<char>(ScanOf(key));
  return extended;
}

}  // namespace tocsinet
