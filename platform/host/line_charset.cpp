// Owns: code page 437 to UTF-8 for the caller's screen and UTF-8 to code page 437 for the
// caller's keys.
#include "platform/host/line_charset.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437.h"

namespace tocsinet {

namespace {

// The code point of one UTF-8 glyph from the code page table.
constexpr uint32_t CodePointOf(const char* glyph) {
  const auto b = [glyph](int i) -> uint32_t { return static_cast<unsigned char>(glyph[i]); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (b(0) < 0xF0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

// The upper half of the code page by code point, for the caller's keys. The lower half is
// ASCII and passes as it is; the pictures the PC shows for control codes are never turned
// back into control codes. The last byte's glyph is a blank on screen; the caller's
// no-break space is that byte. Built by the compiler, so it is shared read-only text rather
// than a kilobyte of every door's written data.
using Entry = std::pair<uint32_t, unsigned char>;
constexpr std::array<Entry, 128> kUpperHalf = [] {
  std::array<Entry, 128> entries{};
  for (int code = 128; code < 256; ++code) {
    uint32_t point = code == 255 ? 0xA0 : CodePointOf(cp437_detail::kGlyphs[code]);
    entries[static_cast<size_t>(code - 128)] = {point, static_cast<unsigned char>(code)};
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}();

bool FindCp437(uint32_t point, unsigned char& code) {
  auto found = std::lower_bound(kUpperHalf.begin(), kUpperHalf.end(), Entry{point, 0});
  if (found == kUpperHalf.end() || found->first != point) return false;
  code = found->second;
  return true;
}

}  // namespace

std::string DescribeCallerCharset(const CallerCharset& charset) {
  const bool keys = charset.keys == Charset::Utf8, output = charset.output == Charset::Utf8;
  if (keys && output) return "caller in UTF-8";
  if (keys) return "caller's keys in UTF-8, output in code page 437";
  if (output) return "output in UTF-8, caller's keys in code page 437";
  return "";
}

void EncodeForCaller(const unsigned char* bytes, size_t size, std::string& out) {
  out.clear();
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x80) {
      out += static_cast<char>(bytes[i]);
    } else {
      out += Cp437ToUtf8(bytes[i]);
    }
  }
}

size_t CallerUtf8Decoder::Decode(const unsigned char* bytes, size_t size, unsigned char* out) {
  size_t put = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = bytes[i];
    if (b >= 0x80 && b < 0xC0) {
      if (missing_ == 0) continue;  // a continuation byte with no start
      code_ = code_ << 6 | (b & 0x3F);
      if (--missing_ == 0) {
        unsigned char code = 0;
        if (code_ >= least_ && FindCp437(code_, code)) out[put++] = code;
      }
      continue;
    }
    // Any other byte starts afresh; a sequence it cuts short is dropped.
    missing_ = 0;
    if (b < 0x80) {
      out[put++] = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      code_ = b & 0x1F;
      least_ = 0x80;
      missing_ = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      code_ = b & 0x0F;
      least_ = 0x800;
      missing_ = 2;
    } else if (b >= 0xF0 && b < 0xF5) {
      code_ = b & 0x07;
      least_ = 0x10000;
      missing_ = 3;
    }
  }
  return put;
}

}  // namespace tocsinet
