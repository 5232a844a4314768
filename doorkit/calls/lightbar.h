// A lightbar menu: items at places on the screen, one lit, moved with the arrow keys.
//
// Owns: LightbarItem, LightbarColours and ShowLightbarMenu.
#pragma once

#include <string>
#include <vector>

namespace tocsinet {

struct LightbarItem {
  int row = 1;     // where the item stands, from 1
  int column = 1;
  std::string text;
  char key = 0;    // a key that chooses it at once (letters in either case); 0: none
};

struct LightbarColours {
  int foreground = 7, background = 0;     // the items
  int barForeground = 15, barBackground = 1;  // the lit one
};

// Draws the items and lights the one at selected; up and left move the bar back, down and
// right on (round the ends), Home and End to the first and last, Enter chooses the lit item
// and an item's key chooses it. Answers the item's index, or -1 for ESC (or no items). The
// colours in use before are put back. A plain-text caller, whose terminal cannot place
// items, gets the items as a list, each with its key (or its number from 1), and
// gDoorTexts.lightbarPlainPrompt, and answers with a key.
int ShowLightbarMenu(const std::vector<LightbarItem>& items, int selected,
                     const LightbarColours& colours = {});

}  // namespace tocsinet
