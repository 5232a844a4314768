// Owns: the probe order and the release calls of each multitasker.
#include "lowlevel/multitasker/multitasker.h"

#include "lowlevel/console/console.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

Registers Call(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  CurrentMachine().Interrupt(number, regs);
  return regs;
}

// PC-MOS answers the DOS version call with its own version when BX, CX and DX all hold
// 3000h, where DOS ignores them: two calls that disagree mean PC-MOS.
bool PcMosPresent() {
  Registers plain = Call(0x21, 0x3000);
  Registers mos = Call(0x21, 0x3000, 0x3000, 0x3000, 0x3000);
  return plain.ax != mos.ax;
}

}  // namespace

int16_t DetectMultitasker() {
  int16_t kind = kMultitaskerDos;
  if (Call(0x2F, 0x1600).Al() != 0) {
    kind = kMultitaskerWindows;
  } else if (Call(0x15, 0x1022, 0).bx != 0) {
    kind = kMultitaskerDesqview;
  } else if (Call(0x21, 0xE400).Al() != 0) {
    kind = kMultitaskerDoubleDos;
  } else if (PcMosPresent()) {
    kind = kMultitaskerPcMos;
  } else {
    uint8_t major = Call(0x21, 0x3001).Al();
    if (major == 10 || major == 20) kind = kMultitaskerOs2;
  }
  gLowLevel.releaseSelector = kind;
  return kind;
}

void ReleaseTimeSlice() {
  switch (gLowLevel.releaseSelector) {
    case kMultitaskerWindows:
      Call(0x2F, 0x1680);
      break;
    case kMultitaskerDesqview:
      Call(0x15, 0x1000);
      break;
    case kMultitaskerDoubleDos:
      // DoubleDOS gives the other partition the rest of this slice on AH=EEh, AL=01h.
      Call(0x21, 0xEE01);
      break;
    case kMultitaskerPcMos:
      Call(0x38, 0x0703, 3, 0, 0);
      break;
    case kMultitaskerDos:
    case kMultitaskerOs2:
      Call(0x28, 0);
      break;
    default:
      DetectMultitasker();
      break;
  }
}

void ReleaseTimeSliceUntil(uint32_t readAt, int32_t kitSeconds) {
  Machine& machine = CurrentMachine();
  if (kitSeconds > 0) {
    int64_t wakeAt = (static_cast<int64_t>(readAt / 18) + kitSeconds) * 18;
    if (wakeAt > kTicksPerDay) wakeAt = kTicksPerDay;
    machine.SetWakeTick(readAt, static_cast<uint32_t>(wakeAt));
  }
  ReleaseTimeSlice();
  machine.ClearWakeTick();
}

}  // namespace tocsinet
