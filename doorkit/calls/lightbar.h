// A lightbar menu: items at places on the screen, one lit, moved with the arrow keys.
//
// Owns: LightbarItem, LightbarColours and ShowLightbarMenu.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <string>
#include <vector>

#include "tocsinet/kit.h"
