// The caller's answers: one key from a set, "More?" and paging, and a filtered line.
//
// Owns: AskKey, AskMore, Pager and SendPagedLine, InputLine and its filters.
// Does not own: the key wait under them (doorkit/input), where the screen rows come from
// (caller_facts).
// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once

#include <string>

#include "tocsinet/kit.h"
