// The emulator's byte parser, shared between its ANSI part (parser.cpp) and its AVATAR
// part (avatar.cpp).
//
// Owns: the parser states and the routine of each. The state is kept in the emulator's
// numeric fields (parseState, musicState, avatarState); EmuStateOf reads it from them.
// Does not own: what a command does (interpreter.h).
#pragma once

#include <cstdint>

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

void OnText(uint8_t code);
void OnEscape(uint8_t code);
void OnCsi(uint8_t code);
void OnMusicStart(uint8_t code);
void OnMusicText(uint8_t code);
void OnAvatarCommand(uint8_t code);
void OnAvatarArgument(uint8_t code);

// The text rules' entries into AVATAR: ^V (a command follows) and ^Y (the plain repeat).
void StartAvatarCommand();
void StartPlainRepeat();
