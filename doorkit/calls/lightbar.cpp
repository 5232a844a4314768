// Owns: the lightbar menu in ANSI and AVATAR, and its list form for plain text.
#include "doorkit/calls/lightbar.h"

#include "doorkit/calls/colour_text.h"
#include "doorkit/calls/kit_names.h"
#include "doorkit/calls/misuse.h"
#include "doorkit/calls/prompts.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

// PC scan codes of the keys the bar moves with; a caller's arrow keys arrive as these.
constexpr char kScanHome = 71, kScanUp = 72, kScanLeft = 75, kScanRight = 77, kScanEnd = 79, kScanDown = 80;
constexpr char kEnter = 13, kEscape = 27;

// Only a to z change; digits, control codes and bytes above 127 come back as they are, whatever
// the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void DrawItem(const LightbarItem& item, bool lit, const LightbarColours& colours) {
  MoveCaller(item.row, item.column);
  if (lit) {
    SetColour(colours.barForeground, colours.barBackground);
  } else {
    SetColour(colours.foreground, colours.background);
  }
  SendText(item.text);
}

// The item whose key c is, or -1.
int ItemWithKey(const std::vector<LightbarItem>& items, char c) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A key of 0 means the item has none; without that test a lone NUL from the caller would
    // choose it. When two items share a key, the first wins.
    if (items[i].key != 0 && Upper(items[i].key) == Upper(c)) return static_cast<int>(i);
  }
  return -1;
}

// The number is the item's place in the whole list, not its place among the keyless ones: keys Q,
// 0, 0 give Q, 2, 3. PlainMenu calls this both to list the items and to find the answer, so the
// two agree.
char PlainKey(const std::vector<LightbarItem>& items, std::size_t i) {
  // Items without a key of their own are numbered; past nine they can only be lit.
  return items[i].key != 0 ? items[i].key : (i < 9 ? static_cast<char>('1' + i) : 0);
}

int PlainMenu(const std::vector<LightbarItem>& items) {
  std::string keys;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const char key = PlainKey(items, i);
    // A keyless item from the tenth on is neither listed nor selectable here.
    if (key == 0) continue;
    keys += key;
    SendLine(std::string(1, key) + ") " + items[i].text);
  }
  SendText(gDoorTexts.lightbarPlainPrompt);
  // AskKey ignores case but returns the character as it stands in this set, so the exact
  // comparison below finds the item. Escape is the way out without a choice.
  const char answer = AskKey(keys + static_cast<char>(kEscape));
  SendLine(answer == kEscape ? std::string() : std::string(1, answer));
  if (answer == kEscape) return -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (PlainKey(items, i) == answer) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Returns the index of the chosen item, or -1 for Escape or an empty list. In plain text, selected
// and colours have no effect.
int ShowLightbarMenu(const std::vector<LightbarItem>& items, int selected,
                     const LightbarColours& colours) {
  RequireSession("ShowLightbarMenu");
  if (items.empty()) return -1;
  if (gKit.displayMode == kDisplayPlain) return PlainMenu(items);
  const int count = static_cast<int>(items.size());
  // The attribute holds the background times 16 plus the foreground: 31 splits into foreground 15
  // and background 1. Both are put back on the way out, after Escape too.
  const int keptForeground = gKit.currentAttribute % 16;
  const int keptBackground = gKit.currentAttribute / 16;
  int lit = selected < 0 || selected >= count ? 0 : selected;
  for (int i = 0; i < count; ++i) DrawItem(items[static_cast<std::size_t>(i)], i == lit, colours);

  int chosen = -1;
  for (;;) {
    const std::string key = GetKey();
    int next = lit;
    if (key.size() == 2 && key[0] == 0) {
      switch (key[1]) {
        case kScanUp:
        // Adding count before the remainder keeps it from going negative: with 5 items, up from 0
        // gives (0 + 5 - 1) % 5 = 4.
        case kScanLeft: next = (lit + count - 1) % count; break;
        case kScanDown:
        case kScanRight: next = (lit + 1) % count; break;
        case kScanHome: next = 0; break;
        case kScanEnd: next = count - 1; break;
        default: break;
      }
    } else if (key.size() == 1) {
      if (key[0] == kEnter) {
        chosen = lit;
        break;
      }
      if (key[0] == kEscape) break;
      const int withKey = ItemWithKey(items, key[0]);
      if (withKey >= 0) {
        // Setting next as well moves the bar onto the item before the loop ends.
        next = withKey;
        chosen = withKey;
      }
    }
    // Only the two items that change are sent again; a bar that stays put sends nothing.
    if (next != lit) {
      DrawItem(items[static_cast<std::size_t>(lit)], false, colours);
      DrawItem(items[static_cast<std::size_t>(next)], true, colours);
      lit = next;
    }
    if (chosen >= 0) break;
  }
  SetColour(keptForeground, keptBackground);
  return chosen;
}

}  // namespace tocsinet
