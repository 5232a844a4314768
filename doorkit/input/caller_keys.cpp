// Owns: the caller's key reader: a byte, or an arrow's or function key's escape sequence
// taken whole as one extended key (the rule of which bytes belong together is in the header).
// Does not own: the serial driver (platform/serial.h) or the waits around a read.
#include "doorkit/input/caller_keys.h"

#include <array>
#include <cstdint>

#include "platform/serial.h"

namespace tocsinet {

namespace {

constexpr int kEscape = 27;

// PC scan codes of the keys a terminal sends as sequences.
constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanRight = 77, kScanLeft = 75, kScanHome = 71, kScanEnd = 79,
                  kScanPageUp = 73, kScanPageDown = 81, kScanInsert = 82, kScanDelete = 83, kScanF1 = 59;

// The final letters of CSI and SS3 keys (xterm, VT100 application mode, PuTTY, tmux),
// whatever modifier parameters come before them.
struct LetterKey {
  char finalByte;
  uint8_t scan;
};
constexpr std::array kLetterKeys{
    LetterKey{'A', kScanUp},  LetterKey{'B', kScanDown},   LetterKey{'C', kScanRight},
    LetterKey{'D', kScanLeft}, LetterKey{'F', kScanEnd},   LetterKey{'H', kScanHome},
    LetterKey{'P', kScanF1},  LetterKey{'Q', kScanF1 + 1}, LetterKey{'R', kScanF1 + 2},
    LetterKey{'S', kScanF1 + 3},
};

// ESC [ n ~ keys (VT220, xterm, PuTTY, rxvt, the Linux console) by their first parameter.
struct NumberKey {
  int number;
  uint8_t scan;
};
constexpr std::array kTildeKeys{
    NumberKey{1, kScanHome},    NumberKey{2, kScanInsert},  NumberKey{3, kScanDelete},
    NumberKey{4, kScanEnd},     NumberKey{5, kScanPageUp},  NumberKey{6, kScanPageDown},
    NumberKey{7, kScanHome},    NumberKey{8, kScanEnd},     NumberKey{11, kScanF1},
    NumberKey{12, kScanF1 + 1}, NumberKey{13, kScanF1 + 2}, NumberKey{14, kScanF1 + 3},
    NumberKey{15, kScanF1 + 4}, NumberKey{17, kScanF1 + 5}, NumberKey{18, kScanF1 + 6},
    NumberKey{19, kScanF1 + 7}, NumberKey{20, kScanF1 + 8}, NumberKey{21, kScanF1 + 9},
};

uint8_t ScanOfLetter(int finalByte) {
  for (const LetterKey& key : kLetterKeys) {
    if (key.finalByte == finalByte) return key.scan;
  }
  return 0;
}

uint8_t ScanOfNumber(int number) {
  for (const NumberKey& key : kTildeKeys) {
    if (key.number == number) return key.scan;
  }
  return 0;
}

std::string ExtendedKey(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

bool IsCsiMiddle(int b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(int b) { return b >= 0x40 && b <= 0x7E; }

// The next byte the line already has, taken when it is one that `fits` allows; else -1, and
// the byte (if any) stays for the next read.
int TakeWaitingByte(bool (*fits)(int)) {
  const int b = SerialPeekChar();
  if (b < 0 || !fits(b & 0xFF)) return -1;
  SerialReadChar();
  return b & 0xFF;
}

bool IsCsiByte(int b) { return IsCsiMiddle(b) || IsFinal(b); }
bool IsLinuxFunctionLetter(int b) { return b >= 'A' && b <= 'E'; }

// After ESC [: the parameters, then the final byte.
std::string ReadCsiKey() {
  int number = 0;  // the first parameter, for the ESC [ n ~ keys
  bool firstParameter = true;
  for (int taken = 2; taken < kLongestCallerSequence; ++taken) {
    const int b = TakeWaitingByte(IsCsiByte);
    if (b < 0) break;
    if (IsCsiMiddle(b)) {
      if (b >= '0' && b <= '9' && firstParameter && number < 1000) number = number * 10 + (b - '0');
      if (b == ';') firstParameter = false;
      continue;
    }
    if (b == '[' && taken == 2) {
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      const int letter = TakeWaitingByte(IsLinuxFunctionLetter);
      return ExtendedKey(letter < 0 ? 0 : static_cast<uint8_t>(kScanF1 + (letter - 'A')));
    }
    if (b == '~') return ExtendedKey(ScanOfNumber(number));
    return ExtendedKey(ScanOfLetter(b));
  }
  // Cut short, broken off or too long: dropped as far as it came.
  return ExtendedKey(0);
}

bool IsSequenceStart(int b) { return b == '[' || b == 'O'; }

}  // namespace

std::string ReadCallerKey() {
  if (SerialCharWaiting() == 0) return {};
  const int b = SerialReadChar() & 0xFF;
  if (b != kEscape) return std::string(1, static_cast<char>(b));
  const int start = TakeWaitingByte(IsSequenceStart);
  if (start < 0) return std::string(1, static_cast<char>(kEscape));  // a lone ESC
  if (start == '[') return ReadCsiKey();
  // ESC O: one final byte.
  const int b3 = TakeWaitingByte(IsFinal);
  return ExtendedKey(b3 < 0 ? 0 : ScanOfLetter(b3));
}

}  // namespace tocsinet
