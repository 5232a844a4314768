// The caller's character set: code page 437 bytes as they are, or as UTF-8 text for a
// caller whose terminal speaks UTF-8.
//
// Owns: turning the door's bytes into what the caller's terminal shows (every byte of 128
// and above as its code page 437 glyph in UTF-8; the ASCII half, control codes included, as
// it is, so that ANSI and AVATAR sequences still work), and the caller's UTF-8 keys back into
// code page 437 bytes (characters without one are dropped, as are broken sequences), however
// the stream is split into reads.
// Does not own: the glyphs themselves (platform/cp437.h) or the setting's text (line_setting).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CallerCharset { Cp437, Utf8 };

// bytes as the caller's terminal must receive them, in place of what was in out.
void EncodeForCaller(const unsigned char* bytes, size_t size, std::string& out);

// The caller's UTF-8 keys to code page 437 bytes.
class CallerUtf8Decoder {
 public:
  // Writes the bytes of the characters completed by this piece to out (never more than size)
  // and answers how many.
  size_t Decode(const unsigned char* bytes, size_t size, unsigned char* out);

 private:
  uint32_t code_ = 0;
  uint32_t least_ = 0;  // the smallest code point the sequence may carry (no overlong forms)
  int missing_ = 0;     // continuation bytes still to come
};
