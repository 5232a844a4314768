// Files shown with keys that act while they are sent: stop and pause, or a menu's keys.
//
// Owns: SendFileWithKeys and ShowHotKeyMenu. Does not own: SendArtFile (doorkit/output), which
// sends a whole file with no key acting.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"
