// Owns: the viewer's dump of the final screen.
#include "viewer/screen_dump.h"

#include "platform/cp437.h"
#include "platform/machine.h"

namespace {

void AppendHexRows(std::string& out, const uint8_t* memory, int byteInCell) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const uint8_t value = memory[(row * kScreenColumns + column) * 2 + byteInCell];
      out.push_back(kHex[value >> 4]);
      out.push_back(kHex[value & 15]);
    }
    out.push_back('\n');
  }
}

}  // namespace

std::string FormatScreenDump(const uint8_t* memory, int cursorRow, int cursorColumn) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      out += Cp437ToUtf8(memory[(row * kScreenColumns + column) * 2]);
    }
    out.push_back('\n');
  }
  out.push_back('\n');
  AppendHexRows(out, memory, 0);
  out.push_back('\n');
  AppendHexRows(out, memory, 1);
  out += "cursor " + std::to_string(cursorRow) + " " + std::to_string(cursorColumn) + "\n";
  return out;
}
