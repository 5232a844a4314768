// Owns: the one-key answer, the More prompt and the pager, and the filtered line input.
#include "doorkit/calls/prompts.h"

#include "doorkit/calls/caller_facts.h"
#include "doorkit/calls/misuse.h"
#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"

namespace tocsinet {

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr int kLongestField = 32767;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char FirstOr(const std::string& text, char fallback) { return text.empty() ? fallback : text[0]; }

}  // namespace

char AskKey(const std::string& keys) {
  RequireSession("AskKey");
  for (;;) {
    const std::string key = GetKey();
    // NUL and a scan code: an arrow or function key, from either side.
    if (key.size() != 1 || key[0] == 0) continue;
    if (keys.empty()) return key[0];
    for (char k : keys) {
      if (Upper(k) == Upper(key[0])) return k;
    }
  }
}

bool AskMore() {
  RequireSession("AskMore");
  const std::string& prompt = gKit.messages[20];
  SendText(prompt);
  const char no = Upper(FirstOr(gKit.messages[22], 'N'));
  const std::string keys = std::string(1, FirstOr(gKit.messages[21], 'Y')) + no + "\r";
  const char answer = Upper(AskKey(keys));
  // Back over the prompt, blanks over it, back again: the next line starts where it stood.
  SendText(gKit.messages[23] + std::string(prompt.size(), ' ') + gKit.messages[23]);
  return answer != no;
}

bool SendPagedLine(Pager& pager, const std::string& text) {
  RequireSession("SendPagedLine");
  if (pager.stopped) return false;
  if (pager.rows <= 0) pager.rows = CallerScreenRows();
  if (pager.linesShown >= pager.rows - 1) {
    pager.linesShown = 0;
    if (!AskMore()) {
      pager.stopped = true;
      return false;
    }
  }
  SendLine(text);
  ++pager.linesShown;
  return true;
}

std::string InputLine(const std::string& prompt, int maxLength, int filter, int foreground, int background) {
  RequireSession("InputLine");
  const int keptForeground = gKit.currentAttribute % 16;
  const int keptBackground = gKit.currentAttribute / 16;
  const int length = maxLength < 0 ? 0 : (maxLength > kLongestField ? kLongestField : maxLength);
  SendText(prompt);
  SetColour(foreground < 0 ? keptForeground : foreground, background < 0 ? keptBackground : background);
  SendEmptyField(static_cast<int16_t>(length));

  std::string result;
  for (;;) {
    const std::string key = GetKey();
    // An extended key from either side, or a caller's NUL.
    if (key.size() != 1 || key[0] == 0) continue;
    char c = key[0];
    if (c == kEnter) break;
    if (c == kEscape) {
      EraseChars(static_cast<int16_t>(result.size()));
      result.clear();
      continue;
    }
    if (c == 8 || c == 127) {
      if (!result.empty()) {
        result.pop_back();
        EraseChars(1);
      }
      continue;
    }
    // A control character would move the cursor or begin a code on the caller's terminal.
    if (static_cast<unsigned char>(c) < 32) continue;
    if ((filter & kInputDigits) != 0 && (c < '0' || c > '9')) continue;
    if ((filter & kInputUpper) != 0) c = Upper(c);
    if (static_cast<int>(result.size()) >= length) continue;
    SendText(std::string(1, c));
    result += c;
  }
  SetColour(keptForeground, keptBackground);
  SendNewLines(1);
  return result;
}

}  // namespace tocsinet
