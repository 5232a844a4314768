// The caller's character set, each way: code page 437 bytes as they are, or UTF-8 for a
// caller whose terminal speaks it. The two ways are apart because a BBS that turns the
// door's code page 437 into its caller's UTF-8 itself still passes the caller's typing
// through as UTF-8.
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

namespace tocsinet {

enum class Charset { Cp437, Utf8 };

struct CallerCharset {
  Charset keys = Charset::Cp437;    // what the caller's typing arrives in
  Charset output = Charset::Cp437;  // what the door's text must reach the line in
  bool operator==(const CallerCharset&) const = default;
};
inline constexpr CallerCharset kCallerUtf8{Charset::Utf8, Charset::Utf8};

// The character set as the log's start line names it: "" for code page 437 both ways,
// "caller in UTF-8", or the way that is UTF-8.
std::string DescribeCallerCharset(const CallerCharset& charset);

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

}  // namespace tocsinet
