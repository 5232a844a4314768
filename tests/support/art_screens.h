// The art collection drawn on the test machine and summed up one line per file, so that a
// change to the emulator can be held against the screens an earlier build drew.
//
// Owns: drawing one file on a fresh 80 x 25 screen with AVATAR on, whole and then again in
// chunks of a few bytes (so that every kind of sequence is cut somewhere), and the line that
// records a sum of the final screen and a sum over the screens after every chunk.
// Does not own: the reference lines (tests/golden/art_screens.tsv) or the test that reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "doorkit/emulator/emulator.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/testmachine/test_machine.h"

// A prime, so that the cuts fall at every place of the art's sequences in turn.
constexpr size_t kArtChunkBytes = 61;

// FNV-1a, 64 bits: the sums only have to tell screens apart.
inline uint64_t SumBytes(uint64_t sum, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
  return sum;
}

// What the sysop sees: every cell, the cursor and the attribute the next character gets.
inline uint64_t SumScreen(uint64_t sum, const tocsinet::TestMachine& machine) {
  const int16_t state[3] = {tocsinet::gKit.emulator.cursorRow, tocsinet::gKit.emulator.cursorColumn,
                            tocsinet::gKit.currentAttribute};
  sum = SumBytes(sum, machine.screen, tocsinet::kScreenBytes);
  return SumBytes(sum, state, sizeof state);
}

inline void StartArtScreen(tocsinet::TestMachine& machine) {
  machine.ClearScreenCells(0x07);
  tocsinet::gKit = tocsinet::KitState{};
  tocsinet::gKit.avatarEnabled = 1;
  tocsinet::ResetEmulator();
}

constexpr uint64_t kArtSumStart = 0xcbf29ce484222325ULL;

struct ArtSums {
  uint64_t whole = kArtSumStart, chunked = kArtSumStart;
};

inline ArtSums SumArt(tocsinet::TestMachine& machine, const std::string& art) {
  ArtSums sums;
  StartArtScreen(machine);
  tocsinet::LocalWrite(art);
  sums.whole = SumScreen(sums.whole, machine);
  StartArtScreen(machine);
  for (size_t at = 0; at < art.size(); at += kArtChunkBytes) {
    tocsinet::LocalWrite(art.substr(at, kArtChunkBytes));
    sums.chunked = SumScreen(sums.chunked, machine);
  }
  return sums;
}

// "name<TAB>whole<TAB>chunked", the sums in hexadecimal.
inline std::string ArtSumsLine(const std::string& name, const ArtSums& sums) {
  char text[48];
  std::snprintf(text, sizeof text, "\t%016llx\t%016llx", static_cast<unsigned long long>(sums.whole),
                static_cast<unsigned long long>(sums.chunked));
  return name + text;
}
