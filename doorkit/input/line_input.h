// Line input: a prompted, fielded, edited line from either side.
#pragma once

#include <cstdint>
#include <string>

void ReadLine(const std::string& prompt, std::string& result, int foreground, int background,
              int16_t& maxLength);
