// Owns: the colour-code syntax of SendColourText, the repeated character, the cursor move.
#include "doorkit/calls/colour_text.h"

#include <array>
#include <sstream>
#include <string_view>
#include <vector>

#include "doorkit/calls/misuse.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

struct ColourName {
  std::string_view name;
  // 0 to 15: the low eight are the dark colours, and adding 8 gives the bright one of the same
  // hue.
  int colour;
};

// PC colour order.
constexpr std::array kColourNames{
    ColourName{"black", 0},  ColourName{"blue", 1},   ColourName{"green", 2},   ColourName{"cyan", 3},
    ColourName{"red", 4},    ColourName{"magenta", 5}, ColourName{"brown", 6},  ColourName{"grey", 7},
    ColourName{"gray", 7},   ColourName{"white", 15},  ColourName{"yellow", 14}, ColourName{"purple", 5},
};

// Only A to Z change, whatever the locale; code page 437 letters pass through untouched.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Splits on runs of whitespace, so no word is ever empty; ColourFromWords relies on that when it
// hands a word to stoi.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(Lower(word));
  return words;
}

// A colour from words[from, to): "14", "yellow", "bright blue", "dark grey".
int ColourFromWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  const std::size_t count = to - from;
  // A missing colour, as after the "on" of "red on", gives a count of 0 and is refused here.
  if (from > to || count < 1 || count > 2) return -1;
  const std::string prefix = count == 2 ? words[from] : std::string();
  const std::string& word = words[to - 1];
  // Two digits at most keep stoi within range: "15" passes, "16" is refused, and so is a number
  // with a prefix, as "bright 4".
  if (word.size() <= 2 && word.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::stoi(word);
    return prefix.empty() && n <= 15 ? n : -1;
  }
  int colour = -1;
  for (const ColourName& entry : kColourNames) {
    if (entry.name == word) colour = entry.colour;
  }
  if (colour < 0 || prefix.empty()) return colour;
  // "bright blue" is 1 + 8 = 9; yellow, already 14, stays 14.
  if (prefix == "bright" || prefix == "light" || prefix == "high") return colour < 8 ? colour + 8 : colour;
  // Dark grey is 8; dark yellow is brown, dark white light grey.
  if (prefix == "dark") return colour == 7 ? 8 : colour & 7;
  return -1;
}

// Reads "fg" or "fg on bg"; false when the code names no colour.
bool ReadCode(const std::string& code, int& foreground, int& background) {
  const std::vector<std::string> words = Words(code);
  std::size_t on = words.size();
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last "on" wins, so "red on blue on green" leaves three words for the foreground and is
    // refused.
    if (words[i] == "on") on = i;
  }
  foreground = ColourFromWords(words, 0, on);
  if (foreground < 0) return false;
  // With no "on" the present background stays: attribute 30 (yellow on blue) gives 30 / 16 = 1,
  // blue.
  background = gKit.currentAttribute / 16;
  if (on == words.size()) return true;
  background = ColourFromWords(words, on + 1, words.size());
  // The background has the eight dark colours only (a high bit there would blink).
  return background >= 0 && background <= 7;
}

}  // namespace

// Takes one colour only and gives -1 for anything else; "red on blue" is three words and fails.
int ColourFromName(const std::string& name) {
  const std::vector<std::string> words = Words(name);
  return ColourFromWords(words, 0, words.size());
}

// Removes nothing: it doubles each opening brace, so that SendColourText shows the text literally.
// "{red}" becomes "{{red}" and reaches the caller as "{red}". A closing brace means nothing alone
// and needs no doubling.
std::string WithoutColourCodes(const std::string& text) {
  std::string plain;
  for (char c : text) {
    plain += c;
    if (c == '{') plain += '{';
  }
  return plain;
}

// Gathers plain text in a run and sends it whenever a colour changes: "a{red}b" sends "a", sets 4
// on the present background, then sends "b".
void SendColourText(const std::string& text) {
  RequireSession("SendColourText");
  std::string run;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '{') {
      run += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      run += '{';
      i += 2;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    int foreground = 0, background = 0;
    // An unclosed or unknown code is text: only its brace is taken, and the scan resumes right
    // after it, so a valid code further on still works.
    if (close == std::string::npos || !ReadCode(text.substr(i + 1, close - i - 1), foreground, background)) {
      run += c;
      ++i;
      continue;
    }
    // The run must go out before SetColour, or it would appear in the new colour.
    if (!run.empty()) SendText(run);
    run.clear();
    SetColour(foreground, background);
    i = close + 1;
  }
  if (!run.empty()) SendText(run);
}

void SendColourLine(const std::string& text) {
  SendColourText(text);
  SendText(gKit.crLf);
}

void SendRepeated(char c, int count) {
  RequireSession("SendRepeated");
  if (count <= 0) return;
  if (gKit.displayMode < kDisplayAvatar) {
    SendText(std::string(static_cast<std::size_t>(count), c));
    return;
  }
  std::string codes;
  while (count > 0) {
    // The count travels in one byte, so 600 goes as 255, 255 and 90.
    const int n = count > 255 ? 255 : count;
    // AVATAR ^Y c n: c repeated n times.
    codes += '\x19';
    codes += c;
    codes += static_cast<char>(n);
    count -= n;
  }
  SendText(codes);
}

void MoveCaller(int row, int column) {
  RequireSession("MoveCaller");
  // Positions count from 1, and 255 is the most AVATAR's single byte holds; the same limits apply
  // to ANSI. In other display modes nothing is sent.
  row = row < 1 ? 1 : (row > 255 ? 255 : row);
  column = column < 1 ? 1 : (column > 255 ? 255 : column);
  if (gKit.displayMode >= kDisplayAvatar) {
    // AVATAR ^V^H row column: goto.
    std::string codes = "\x16\x08";
    codes += static_cast<char>(row);
    codes += static_cast<char>(column);
    SendText(codes);
  } else if (gKit.displayMode == kDisplayAnsi) {
    SendText(gKit.esc + "[" + IntToText(row) + ";" + IntToText(column) + "H");
  }
}

}  // namespace tocsinet
