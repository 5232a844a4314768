// The two labels a door writes into the status-line banner before the session starts.
//
// Owns: the terminal-mode label at column 66 and the multitasker label at column 74.
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// "(ASCII)" for "0", " (ANSI)" for "1", "  (AVT)" for any other text that compares at or
// above "2"; an empty label (the banner keeps its characters) otherwise.
std::string ModeLabel(const std::string& graphics);
std::string MultitaskerLabel(int16_t kind);
// Writes the label over the banner's own characters from the 1-based column on.
void WriteBannerLabel(std::string& banner, int column, const std::string& label);

}  // namespace tocsinet
