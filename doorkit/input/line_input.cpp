// Owns: ReadLine: the prompt, the painted field, the upper-case mode, the editing keys, the
// colour put back on Enter, and the run of the caller's waiting keys a flood brings.
// Does not own: the waiting and the hot keys behind each key (doorkit/input/input.cpp).
#include "doorkit/input/line_input.h"

#include "doorkit/calls/misuse.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "platform/serial.h"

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

// The field being typed into.
struct LineField {
  std::string& text;
  std::size_t limit;
  bool upperCase;
};

// What a key that only edits the field does to it (a NUL, BS or DEL, a character to take),
// with the echo it needs added to echo.
void EditField(LineField& field, char c, std::string& echo) {
  switch (c) {
    case kNul:
      // Extended local keys (NUL and a scan code) and a NUL byte from the caller.
      break;
    case kBackspace:
    case kDelete:  // DEL: what most of today's terminals send for Backspace
      if (!field.text.empty()) {
        field.text.pop_back();
        echo += gKit.bsSpaceBs;
      }
      break;
    default:
      // Beyond the field's length a key is dropped without a sound.
      if (field.text.size() < field.limit) {
        echo += c;
        field.text += c;
      }
      break;
  }
}

// The caller's bytes that a run takes straight: those that only edit the field, and whose
// echo draws a glyph or erases one. Enter, ESC (an arrow's sequence may follow it) and the
// other control characters, whose echo the local screen may act on, each come through the
// whole key wait.
bool TakenInRun(int b) { return b == kNul || b == kBackspace || b >= ' '; }

// A run's echoes go out together once they come to this much, so a flood of typing and
// erasing in one tick holds no more than this back.
constexpr std::size_t kLongestRunEcho = 1024;

// The caller's keys already waiting after one that came through GetKey. While the key wait
// before each would find nothing to do but take it (the same tick count, nothing at the
// keyboard, the carrier there), it is taken straight: under a flood each key then costs a
// look at the machine instead of the wait's time checks, idle start and hot-key poll. Their
// echoes go out in one send: the same bytes, and the time check after them.
void TakeWaitingCallerKeys(LineField& field) {
  const uint32_t ticks = BiosTicks();
  // GetKey checked the time at an earlier count, maybe; the wait before the next key would
  // check it now, first of all.
  TimeCheck(0);
  std::string echo;
  bool taken = false;
  for (;;) {
    const int b = QuietCallerByte(ticks);
    if (b < 0 || !TakenInRun(b)) break;
    SerialReadChar();
    taken = true;
    const char c = static_cast<char>(b);
    EditField(field, field.upperCase ? UpperLetter(c) : c, echo);
    if (echo.size() >= kLongestRunEcho) {
      SendText(echo);
      echo.clear();
    }
  }
  // Each of those waits would have started the idle time again, at this count.
  if (taken) gKit.waitStartSeconds = static_cast<int32_t>(ticks / 18);
  if (!echo.empty()) SendText(echo);
}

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

  SetColour(foreground, background);
  SendEmptyField(maxLength);

  LineField field{result, static_cast<std::size_t>(maxLength), upperCase};
  for (;;) {
    // GetKey waits for the key itself, with the idle watch and the time checks; a wait of
    // the line's own before it did all of that again at each of a caller's keys.
    std::string key = GetKey();
    char c = key[0];
    if (upperCase) c = UpperLetter(c);
    if (c == kEnter) {
      SetColour(keptForeground, keptBackground);
      SendNewLines(1);
      return;
    }
    if (c == kEscape) {
      EraseChars(static_cast<int16_t>(result.size()));
      result.clear();
    } else {
      std::string echo;
      EditField(field, c, echo);
      if (!echo.empty()) SendText(echo);
    }
    TakeWaitingCallerKeys(field);
  }
}

}  // namespace tocsinet
