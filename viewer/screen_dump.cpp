// Owns: the viewer's dump of the final screen.
#include "viewer/screen_dump.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"
#include "platform/machine.h"

using namespace tocsinet;

namespace {

// Each glyph's UTF-8 bytes in four, with its length, made once: a cell is then one copy.
struct Glyph {
  char bytes[4];
  uint8_t length;
};

const std::array<Glyph, 256>& Glyphs() {
  static const std::array<Glyph, 256> glyphs = [] {
    std::array<Glyph, 256> out{};
    for (int code = 0; code < 256; ++code) {
      const char* text = Cp437ToUtf8(static_cast<uint8_t>(code));
      out[code].length = static_cast<uint8_t>(std::strlen(text));
      std::memcpy(out[code].bytes, text, out[code].length);
    }
    return out;
  }();
  return glyphs;
}

// The two upper-case hex digits of every byte.
constexpr std::array<char, 512> MakeHexPairs() {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (int value = 0; value < 256; ++value) {
    pairs[value * 2] = kHex[value >> 4];
    pairs[value * 2 + 1] = kHex[value & 15];
  }
  return pairs;
}
constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

void AppendHexRows(std::string& out, const uint8_t* memory, int byteInCell) {
  char row[kScreenColumns * 2 + 1];
  row[kScreenColumns * 2] = '\n';
  for (int line = 0; line < kScreenRows; ++line) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const uint8_t value = memory[(line * kScreenColumns + column) * 2 + byteInCell];
      std::memcpy(row + column * 2, kHexPairs.data() + value * 2, 2);
    }
    out.append(row, sizeof row);
  }
}

}  // namespace

std::string FormatScreenDump(const uint8_t* memory, int cursorRow, int cursorColumn) {
  const std::array<Glyph, 256>& glyphs = Glyphs();
  // Room for the longest glyphs (three bytes) and the copy of four bytes each is made.
  char text[kScreenRows * (kScreenColumns * 3 + 1) + 4];
  char* at = text;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const Glyph& glyph = glyphs[memory[(row * kScreenColumns + column) * 2]];
      std::memcpy(at, glyph.bytes, 4);
      at += glyph.length;
    }
    *at++ = '\n';
  }
  std::string out;
  out.reserve(static_cast<size_t>(at - text) + 2 * kScreenRows * (kScreenColumns * 2 + 1) + 32);
  out.append(text, static_cast<size_t>(at - text));
  out.push_back('\n');
  AppendHexRows(out, memory, 0);
  out.push_back('\n');
  AppendHexRows(out, memory, 1);
  out += "cursor " + std::to_string(cursorRow) + " " + std::to_string(cursorColumn) + "\n";
  return out;
}
