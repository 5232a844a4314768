// The sysop's chat with the caller and the sysop's shell.
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include "tocsinet/kit.h"
