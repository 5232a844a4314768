// The emulator's byte parser, shared between its ANSI part (parser.cpp) and its AVATAR
// part (avatar.cpp).
//
// Owns: the parser states and the routine of each. The state is kept in the emulator's
// numeric fields (parseState, musicState, avatarState); EmuStateOf reads it from them.
// Does not own: what a command does (interpreter.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tocsinet {

enum class EmuState : uint8_t {
  Text,             // plain text and control characters
  Escape,           // after ESC
  Csi,              // inside ESC [ ... collecting parameters
  MusicStart,       // after ESC [ M: "F" starts ANSI music
  MusicText,        // swallowing ANSI music up to ^N
  AvatarCommand,    // after ^V: the command byte is next
  AvatarArguments,  // collecting an AVATAR command's argument bytes
};

EmuState EmuStateOf();

// The routine of each state takes bytes from at (before end, at least one there) for as long
// as they are its own, and answers where the next routine goes on. A routine that leaves a
// byte to the text rules ends its state first and answers that byte, so every turn of the
// loop over the states either takes a byte or moves to the text rules, which always do.

const uint8_t* OnText(const uint8_t* at, const uint8_t* end);
const uint8_t* OnEscape(const uint8_t* at, const uint8_t* end);
const uint8_t* OnCsi(const uint8_t* at, const uint8_t* end);
const uint8_t* OnMusicStart(const uint8_t* at, const uint8_t* end);
const uint8_t* OnMusicText(const uint8_t* at, const uint8_t* end);
const uint8_t* OnAvatarCommand(const uint8_t* at, const uint8_t* end);
const uint8_t* OnAvatarArguments(const uint8_t* at, const uint8_t* end);

// The text rules' entries into AVATAR: ^V (a command follows) and ^Y (the plain repeat).
void StartAvatarCommand();
void StartPlainRepeat();

// From a byte to 1 + the place of its route in a table sorted by that byte, 0 for none: the
// per-byte lookup of a sorted route table, made when the program is compiled.
template <typename Route, size_t N, typename Key>
constexpr std::array<uint8_t, 256> RouteIndexByByte(const std::array<Route, N>& routes,
                                                    Key Route::*key) {
  static_assert(N < 255);
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < N; ++i) {
    index[static_cast<uint8_t>(routes[i].*key)] = static_cast<uint8_t>(i + 1);
  }
  return index;
}

}  // namespace tocsinet
