// The expansion of an AVATAR pattern before it is drawn.
//
// Owns: replacing each group ^V ^Y m, m bytes, c inside a pattern by its bytes repeated c
// times, rescanning what the replacement brings, within fixed limits.
// Does not own: drawing the result (RepeatPattern, pattern.cpp, through EmulateChar).
#pragma once

#include <cstddef>
#include <string>

// The longest expanded pattern; what would come after it is dropped.
constexpr size_t kMaxPatternBytes = 64 * 1024;
// How many bytes the replacements of one pattern may write in all: groups whose copies
// form new groups (and give nothing to draw) cannot keep the expansion going for ever.
// When it is spent, the pattern ends where the expansion stands.
constexpr size_t kMaxExpansionWork = 16 * kMaxPatternBytes;
// How deep a pattern repeat may start inside the drawing of another.
constexpr int kMaxRepeatDepth = 8;

std::string ExpandPattern(const std::string& pattern);
