// One file through the local screen emulator.
//
// Owns: reading a file whole, cutting it at byte 26, turning bare LFs into CR LF, and
// drawing it on a fresh screen (blanks in attribute 07h, cursor at row 1, column 1).
// Does not own: the emulator itself (doorkit/emulator) or where the screen is shown.
#pragma once

#include <optional>
#include <string>

#include "viewer/view_options.h"

// The file's bytes, or nothing when it cannot be read (error then says why).
std::optional<std::string> ReadViewFile(const std::string& path, std::string& error);
// The bytes as the options say they are to be drawn.
std::string PrepareViewBytes(const std::string& bytes, const ViewOptions& options);
// A fresh screen and emulator (window rows 1 to options.lastRow), then the bytes drawn.
void DrawOnFreshScreen(const std::string& bytes, const ViewOptions& options);
