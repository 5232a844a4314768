// Owns: the log's text: code page 437 and host bytes to safe UTF-8.
#include "platform/host/log_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace tocsinet {

namespace {

// A character that would break the line or change how the rest of it reads: C0 and C1
// controls, DEL, the line and paragraph separators, and the bidirectional embeddings,
// overrides and isolates that can make a line show other than it is.
bool Unsafe(uint32_t code) {
  return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) || code == 0x200e ||
         code == 0x200f || code == 0x061c;
}

// The length of the valid UTF-8 character at text[i] and its code point; 0 when the bytes
// there are not one (overlong forms and surrogates included).
std::size_t DecodeUtf8(const std::string& text, std::size_t i, uint32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t first = byte(i);
  std::size_t length;
  uint32_t minimum;
  if (first < 0x80) {
    code = first;
    return 1;
  } else if ((first & 0xe0) == 0xc0) {
    length = 2, code = first & 0x1f, minimum = 0x80;
  } else if ((first & 0xf0) == 0xe0) {
    length = 3, code = first & 0x0f, minimum = 0x800;
  } else if ((first & 0xf8) == 0xf0) {
    length = 4, code = first & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3f);
  }
  if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string Cp437TextForLog(const std::string& event) {
  std::string text;
  text.reserve(event.size());
  for (std::size_t i = 0; i < event.size();) {
    const auto byte = static_cast<uint8_t>(event[i]);
    uint32_t code = 0;
    std::size_t length = byte < 0x80 ? 1 : DecodeUtf8(event, i, code);
    if (byte < 0x20 || byte == 0x7f) {
      text += '?';
      length = 1;
    } else if (byte < 0x80) {
      text += event[i];
    } else if (length > 1 && !Unsafe(code)) {
      // A path the sysop gave (the drop file's, on a UTF-8 system) or a name from a BBS that
      // writes UTF-8: valid UTF-8 is kept. Code page 437 text almost never forms it (a
      // graphics character straight before an accented letter).
      text.append(event, i, length);
    } else {
      text += Cp437ToUtf8(byte);
      length = 1;
    }
    i += length;
  }
  return text;
}

std::string HostTextForLog(const std::string& event) {
  std::string text;
  text.reserve(event.size());
  for (std::size_t i = 0; i < event.size();) {
    uint32_t code = 0;
    std::size_t length = DecodeUtf8(event, i, code);
    if (length == 0) {
      text += '?';
      ++i;
      continue;
    }
    if (Unsafe(code)) {
      text += '?';
    } else {
      text.append(event, i, length);
    }
    i += length;
  }
  return text;
}

}  // namespace tocsinet
