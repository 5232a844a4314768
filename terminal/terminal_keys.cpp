// Owns: turning what a terminal sends into PC keys (BIOS scan code and character) in the
// keyboard buffer, and whether an Alt key waits there.
// Does not own: reading the terminal (terminal_display.cpp, the door's console) or what the
// program does with the keys.
//
// Input forms understood, as xterm, tmux, rxvt and the Linux virtual console send them:
// - plain bytes: printable ASCII, CR (Enter), BS or DEL (Backspace), TAB, the control codes;
// - UTF-8 characters, kept when code page 437 has them (bytes 128 to 255), dropped otherwise;
//   the pictures of the control codes (U+263A and friends) are dropped too, since as keys they
//   would be control characters;
// - ESC alone, told from the start of a sequence by a wait of kEscapeWaitMs;
// - ESC and a letter, digit, minus or equals: that Alt key (the meta-sends-escape form);
// - CSI and SS3 sequences for the cursor keys, Home, End, Insert, Delete, Page Up/Down and
//   F1 to F12, with xterm's modifier parameter (CSI 1;3A, CSI 15;3~, CSI 1;3P);
// - the Linux console's F1 to F5 (CSI [ A to CSI [ E);
// - xterm's modifyOtherKeys (CSI 27;mod;code~) and the CSI code;mod u form, for Alt with a
//   letter or digit when the terminal reports modifiers that way.
// Anything else that is a complete sequence (mouse and focus reports, unknown keys) is
// dropped whole, so no fragment of it turns into typed characters.
#include "terminal/terminal_keys.h"

#include <array>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

constexpr long long kEscapeWaitMs = 50;
// A sequence longer than this is no key: it is dropped.
constexpr size_t kLongestSequence = 32;
constexpr uint8_t kEsc = 0x1B;

// PC scan codes of the main keys (US layout), for the characters that have one.
constexpr std::array<uint8_t, 128> kAsciiScan = [] {
  std::array<uint8_t, 128> scan{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  const uint8_t first[] = {2, 16, 30, 44};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      scan[static_cast<uint8_t>(rows[r][i])] = static_cast<uint8_t>(first[r] + i);
      scan[static_cast<uint8_t>(shifted[r][i])] = static_cast<uint8_t>(first[r] + i);
    }
  }
  scan['\\'] = 43;
  scan['|'] = 43;
  scan[' '] = 57;
  return scan;
}();

// The Alt key of a letter, digit, minus or equals (0 when there is none): Alt-Q..P 16-25,
// Alt-A..L 30-38, Alt-Z..M 44-50, Alt-1..0 120-129, Alt-minus 130, Alt-equals 131.
uint8_t AltScanFor(uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return kAsciiScan[c];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

uint16_t KeyForAscii(uint8_t c) {
  switch (c) {
    case 0x0D: return MakeBiosKey(0x1C, 0x0D);  // Enter
    case 0x0A: return MakeBiosKey(0x1C, 0x0A);  // Ctrl-Enter
    case 0x08:
    case 0x7F: return MakeBiosKey(0x0E, 0x08);  // Backspace, however the terminal sends it
    case 0x09: return MakeBiosKey(0x0F, 0x09);
    case 0x1B: return MakeBiosKey(0x01, 0x1B);
    case 0x00: return MakeBiosKey(0x03, 0x00);  // Ctrl-@
    case 0x1C: return MakeBiosKey(0x2B, 0x1C);
    case 0x1D: return MakeBiosKey(0x1B, 0x1D);
    case 0x1E: return MakeBiosKey(0x07, 0x1E);
    case 0x1F: return MakeBiosKey(0x0C, 0x1F);
    default: break;
  }
  if (c < 0x20) return MakeBiosKey(kAsciiScan['a' + c - 1], c);  // Ctrl-A .. Ctrl-Z
  return MakeBiosKey(kAsciiScan[c & 0x7F], c);
}

// The code page 437 byte of a Unicode character, 0 when it has none (or is plain ASCII).
uint8_t Cp437ForCodePoint(uint32_t codePoint) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> points(256, 0);
    for (int code = 128; code < 255; ++code) {
      const auto* s = reinterpret_cast<const unsigned char*>(Cp437ToUtf8(static_cast<uint8_t>(code)));
      uint32_t point = 0;
      if (s[0] < 0xE0) point = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
      else point = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
      points[code] = point;
    }
    points[255] = 0xA0;  // the no-break space
    return points;
  }();
  if (codePoint < 0x80) return 0;
  for (int code = 128; code < 256; ++code) {
    if (table[code] == codePoint) return static_cast<uint8_t>(code);
  }
  if (codePoint == 0x03B2) return 225;  // beta, drawn as the sharp s on the PC
  return 0;
}

enum class NamedKey { None, Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, F1 };

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Modifiers DecodeModifiers(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  int bits = parameter - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0 || (bits & 8) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// Extended key codes (character 0): plain, Ctrl and Alt forms of the editing keys.
uint16_t EditingKey(NamedKey key, Modifiers m) {
  struct Codes {
    NamedKey key;
    uint8_t plain, ctrl, alt;
  };
  static constexpr Codes kCodes[] = {
      {NamedKey::Home, 71, 119, 151},   {NamedKey::Up, 72, 141, 152},
      {NamedKey::PageUp, 73, 132, 153}, {NamedKey::Left, 75, 115, 155},
      {NamedKey::Right, 77, 116, 157},  {NamedKey::End, 79, 117, 159},
      {NamedKey::Down, 80, 145, 160},   {NamedKey::PageDown, 81, 118, 161},
      {NamedKey::Insert, 82, 146, 162}, {NamedKey::Delete, 83, 147, 163},
  };
  for (const Codes& c : kCodes) {
    if (c.key == key) return MakeBiosKey(m.alt ? c.alt : m.ctrl ? c.ctrl : c.plain, 0);
  }
  return 0;
}

// F1 (number 1) to F12: plain 59.., Shift 84.., Ctrl 94.., Alt 104..; F11 and F12 have their
// own codes (133/134, Shift 135/136, Ctrl 137/138, Alt 139/140).
uint16_t FunctionKey(int number, Modifiers m) {
  if (number < 1 || number > 12) return 0;
  if (number <= 10) {
    int base = m.alt ? 104 : m.ctrl ? 94 : m.shift ? 84 : 59;
    return MakeBiosKey(static_cast<uint8_t>(base + number - 1), 0);
  }
  int base = m.alt ? 139 : m.ctrl ? 137 : m.shift ? 135 : 133;
  return MakeBiosKey(static_cast<uint8_t>(base + number - 11), 0);
}

// Extended keys that count as Alt combinations for the shift flags.
bool IsAltKey(uint16_t key) {
  uint8_t scan = ScanOf(key);
  return CharOf(key) == 0 && (IsAltScan(scan) || (scan >= 151 && scan <= 163));
}

struct KeyParser {
  std::deque<uint16_t>& keys;

  void Push(uint16_t key) {
    if (key == 0) return;
    // A full buffer drops the key, as the BIOS does.
    if (keys.size() < kConsoleKeyBufferSize) keys.push_back(key);
  }

  void PushCharacter(uint32_t c) {
    if (c < 0x80) {
      Push(KeyForAscii(static_cast<uint8_t>(c)));
    } else if (uint8_t code = Cp437ForCodePoint(c)) {
      Push(MakeBiosKey(0, code));
    }
  }

  // A character with modifiers, as modifyOtherKeys or the CSI u form report it.
  void PushModifiedCharacter(uint32_t c, Modifiers m) {
    if (m.alt) {
      if (uint8_t scan = AltScanFor(c)) Push(MakeBiosKey(scan, 0));
      return;
    }
    if (m.ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      PushCharacter(c & 0x1F);
      return;
    }
    PushCharacter(c);
  }

  // Splits "1;3" into numbers (empty = 0); false for private or sub-parameter forms.
  static bool ReadParameters(const std::string& text, std::vector<int>& out) {
    out.assign(1, 0);
    for (char ch : text) {
      if (ch >= '0' && ch <= '9') {
        int& v = out.back();
        if (v < 100000) v = v * 10 + (ch - '0');
      } else if (ch == ';') {
        if (out.size() >= 16) return false;
        out.push_back(0);
      } else {
        return false;  // '<', '>', '?', '=' markers and ':' sub-parameters: no key of ours
      }
    }
    return true;
  }

  static int Parameter(const std::vector<int>& p, size_t index, int fallback) {
    return index < p.size() && p[index] != 0 ? p[index] : fallback;
  }

  static NamedKey LetterKey(char final) {
    switch (final) {
      case 'A': return NamedKey::Up;
      case 'B': return NamedKey::Down;
      case 'C': return NamedKey::Right;
      case 'D': return NamedKey::Left;
      case 'H': return NamedKey::Home;
      case 'F': return NamedKey::End;
      default: return NamedKey::None;
    }
  }

  static int LetterFunctionKey(char final) {
    switch (final) {
      case 'P': return 1;
      case 'Q': return 2;
      case 'R': return 3;
      case 'S': return 4;
      default: return 0;
    }
  }

  void DispatchLetter(char final, const std::vector<int>& p) {
    // CSI 1;3A: the modifier is the second parameter; SS3 3P puts it first.
    Modifiers m = DecodeModifiers(p.size() >= 2 ? p[1] : p[0]);
    if (NamedKey key = LetterKey(final); key != NamedKey::None) {
      Push(EditingKey(key, m));
    } else if (int number = LetterFunctionKey(final)) {
      Push(FunctionKey(number, m));
    } else if (final == 'Z') {
      Push(MakeBiosKey(0x0F, 0));  // Shift-Tab
    }
  }

  void DispatchTilde(const std::vector<int>& p) {
    int code = p[0];
    if (code == 27) {  // modifyOtherKeys: CSI 27 ; modifiers ; character ~
      PushModifiedCharacter(static_cast<uint32_t>(Parameter(p, 2, 0)), DecodeModifiers(Parameter(p, 1, 1)));
      return;
    }
    Modifiers m = DecodeModifiers(Parameter(p, 1, 1));
    switch (code) {
      case 1: case 7: Push(EditingKey(NamedKey::Home, m)); return;
      case 2: Push(EditingKey(NamedKey::Insert, m)); return;
      case 3: Push(EditingKey(NamedKey::Delete, m)); return;
      case 4: case 8: Push(EditingKey(NamedKey::End, m)); return;
      case 5: Push(EditingKey(NamedKey::PageUp, m)); return;
      case 6: Push(EditingKey(NamedKey::PageDown, m)); return;
      default: break;
    }
    // The function keys' numbers skip 16 and 22.
    static constexpr int kFunctionCodes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i) {
      if (kFunctionCodes[i] == code) Push(FunctionKey(i + 1, m));
    }
  }

  // ESC [ ... final. Answers the bytes used, or 0 when the sequence is not complete yet.
  size_t ParseCsi(const std::string& s, size_t at, bool final) {
    size_t i = at + 2;
    if (i < s.size() && s[i] == '[') {  // the Linux console's F1 to F5: ESC [ [ A .. E
      if (i + 1 >= s.size()) return final ? 3 : 0;
      char letter = s[i + 1];
      if (letter >= 'A' && letter <= 'E') Push(FunctionKey(letter - 'A' + 1, Modifiers{}));
      return 4;
    }
    size_t start = i;
    while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x30 && static_cast<uint8_t>(s[i]) <= 0x3F) ++i;
    size_t parametersEnd = i;
    while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) <= 0x2F) ++i;
    if (i >= s.size()) {
      if (i - at > kLongestSequence) return i - at;  // runaway: drop what came
      if (!final) return 0;
      Push(KeyForAscii(kEsc));  // cut short: the ESC was a key of its own
      return 1;
    }
    uint8_t last = static_cast<uint8_t>(s[i]);
    if (last < 0x40 || last > 0x7E) return i - at;  // broken: drop it, keep the odd byte
    std::vector<int> p;
    if (parametersEnd == i && ReadParameters(s.substr(start, parametersEnd - start), p)) {
      if (last == '~') DispatchTilde(p);
      else if (last == 'u') PushModifiedCharacter(static_cast<uint32_t>(p[0]), DecodeModifiers(Parameter(p, 1, 1)));
      else DispatchLetter(static_cast<char>(last), p);
    }
    return i + 1 - at;
  }

  // ESC O final, with xterm's optional modifier digits (ESC O 3 P).
  size_t ParseSs3(const std::string& s, size_t at, bool final) {
    size_t i = at + 2;
    if (i >= s.size()) {
      if (!final) return 0;
      Push(MakeBiosKey(AltScanFor('o'), 0));  // nothing followed: it was Alt-O
      return 2;
    }
    size_t start = i;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i >= s.size()) return final ? i - at : 0;
    uint8_t last = static_cast<uint8_t>(s[i]);
    if (last < 0x40 || last > 0x7E) return i - at;
    std::vector<int> p;
    if (ReadParameters(s.substr(start, i - start), p)) DispatchLetter(static_cast<char>(last), p);
    return i + 1 - at;
  }

  size_t ParseEscape(const std::string& s, size_t at, bool final) {
    if (at + 1 >= s.size()) {
      if (!final) return 0;
      Push(KeyForAscii(kEsc));
      return 1;
    }
    uint8_t next = static_cast<uint8_t>(s[at + 1]);
    if (next == '[') return ParseCsi(s, at, final);
    if (next == 'O') return ParseSs3(s, at, final);
    if (uint8_t scan = AltScanFor(next)) {
      Push(MakeBiosKey(scan, 0));
      return 2;
    }
    // ESC before anything else (another ESC, a control code, punctuation): the Esc key, and
    // the next byte is read on its own.
    Push(KeyForAscii(kEsc));
    return 1;
  }

  // UTF-8: answers the bytes used, 0 when the character is not complete yet.
  size_t ParseUtf8(const std::string& s, size_t at, bool final) {
    auto lead = static_cast<uint8_t>(s[at]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return 1;  // not a lead byte: dropped
    uint32_t point = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if (at + k >= s.size()) return final ? s.size() - at : 0;
      auto b = static_cast<uint8_t>(s[at + k]);
      if ((b & 0xC0) != 0x80) return k;  // broken: drop what was read, keep this byte
      point = (point << 6) | (b & 0x3F);
    }
    PushCharacter(point);
    return length;
  }

  // Parses from the start of s; answers how many bytes were used. final: nothing more is
  // coming for what is there (the wait ran out), so an unfinished sequence ends now.
  size_t Parse(const std::string& s, bool final) {
    size_t at = 0;
    while (at < s.size()) {
      auto b = static_cast<uint8_t>(s[at]);
      size_t used;
      if (b == kEsc) used = ParseEscape(s, at, final);
      else if (b >= 0x80) used = ParseUtf8(s, at, final);
      else {
        Push(KeyForAscii(b));
        used = 1;
      }
      if (used == 0) break;
      at += used;
    }
    return at;
  }
};

}  // namespace

void TerminalKeys::Feed(const std::string& bytes, long long nowMs) {
  // An ESC that waited its time out is the Esc key, whatever comes now.
  ExpirePendingEscape(nowMs);
  bool wasWaiting = !pending_.empty();
  pending_ += bytes;
  KeyParser parser{keys_};
  size_t used = parser.Parse(pending_, false);
  pending_.erase(0, used);
  // The wait is counted from the first byte of what is still unfinished.
  if (!pending_.empty() && (!wasWaiting || used > 0)) pendingSinceMs_ = nowMs;
}

long long TerminalKeys::EscapeWakeInMs(long long nowMs) const {
  if (pending_.empty()) return -1;
  long long left = pendingSinceMs_ + kEscapeWaitMs - nowMs;
  return left < 0 ? 0 : left;
}

void TerminalKeys::ExpirePendingEscape(long long nowMs) {
  if (pending_.empty() || nowMs - pendingSinceMs_ < kEscapeWaitMs) return;
  // The unfinished start ends now; whatever follows it is read as it stands.
  KeyParser parser{keys_};
  parser.Parse(pending_, true);
  pending_.clear();
}

bool TerminalKeys::AltWaiting() const {
  for (uint16_t key : keys_) {
    if (IsAltKey(key)) return true;
  }
  return false;
}

void TerminalKeys::Clear() {
  keys_.clear();
  pending_.clear();
}

}  // namespace tocsinet
