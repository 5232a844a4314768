// Owns: ReadLine: the prompt, the painted field, the upper-case mode, the editing keys and
// the colour put back on Enter.
// Does not own: the waiting and the hot keys behind each key (doorkit/input/input.cpp).
#include "doorkit/input/line_input.h"

#include "doorkit/calls/misuse.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

constexpr char kNul = 0;
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kDelete = 127;

// The widest field: a length of -32768 has no positive 16-bit value and is taken as this.
constexpr int16_t kLongestField = 32767;

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void SendEmptyField(int16_t length) {
  const std::size_t blanks = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (gKit.displayMode == kDisplayPlain) {
    // A plain-text terminal knows no cursor codes (ESC [ n D would show as text); BS takes
    // its cursor back on every one.
    SendText(std::string(blanks, ' ') + std::string(blanks, kBackspace));
    return;
  }
  SendText(std::string(blanks, ' ') + "\x1B[" + IntToText(length) + "D");
}

void ReadLine(const std::string& prompt, std::string& result, int foreground, int background,
              int16_t& maxLength) {
  if (!gDoorProgram.empty()) RequireSession("ReadLine");
  const int keptForeground = gKit.currentAttribute % 16;
  const int keptBackground = gKit.currentAttribute / 16;
  SendText(prompt);
  result.clear();

  bool upperCase = false;
  if (maxLength < 0) {
    upperCase = true;
    maxLength = maxLength == -32768 ? kLongestField : static_cast<int16_t>(-maxLength);
  }
  const std::size_t limit = static_cast<std::size_t>(maxLength);

  SetColour(foreground, background);
  SendEmptyField(maxLength);

  for (;;) {
    // GetKey waits for the key itself, with the idle watch and the time checks; a wait of
    // the line's own before it did all of that again at each of a caller's keys.
    std::string key = GetKey();
    char c = key[0];
    if (upperCase) c = UpperLetter(c);
    switch (c) {
      case kNul:
        // Extended local keys (NUL and a scan code) and a NUL byte from the caller.
        break;
      case kEnter:
        SetColour(keptForeground, keptBackground);
        SendNewLines(1);
        return;
      case kEscape:
        EraseChars(static_cast<int16_t>(result.size()));
        result.clear();
        break;
      case kBackspace:
      case kDelete:  // DEL: what most of today's terminals send for Backspace
        if (!result.empty()) {
          result.pop_back();
          EraseChars(1);
        }
        break;
      default:
        // Beyond the field's length a key is dropped without a sound.
        if (result.size() < limit) {
          SendText(std::string(1, c));
          result += c;
        }
        break;
    }
  }
}

}  // namespace tocsinet
