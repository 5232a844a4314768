// The emulator fuzzer's units begin with five bytes that choose the emulator's window; the
// benchmark of the fuzzer's slow unit takes them the same way.
//
// Owns: reading those five bytes: 0 left, 1 right, 2 top, 3 bottom (each taken into range),
// 4 bit 0 AVATAR on, bit 1 the kit's own window (1, 1, 80, 23), bit 2 the raw bytes given to
// SetWindow unchecked (it must refuse what is off the screen).
#pragma once

#include <cstdint>

#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"

// A fresh emulator in the window the unit's first five bytes choose.
inline void StartFuzzerEmulator(const uint8_t* data) {
  tocsinet::gKit = tocsinet::KitState{};
  tocsinet::gKit.avatarEnabled = (data[4] & 1) != 0 ? 1 : 0;
  tocsinet::ResetEmulator();
  if ((data[4] & 2) != 0) {
    tocsinet::SetWindow(1, 1, 80, 23);
  } else if ((data[4] & 4) != 0) {
    tocsinet::SetWindow(static_cast<int8_t>(data[0]), static_cast<int8_t>(data[2]),
              static_cast<int8_t>(data[1]), static_cast<int8_t>(data[3]));
  } else {
    const int left = 1 + data[0] % 80;
    const int right = left + data[1] % (81 - left);
    const int top = 1 + data[2] % 25;
    const int bottom = top + data[3] % (26 - top);
    tocsinet::SetWindow(left, top, right, bottom);
  }
}
