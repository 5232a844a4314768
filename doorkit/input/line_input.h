// Line input: a prompted, fielded, edited line from either side.
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// The input field: length blanks in the current colours, then the cursor back to its start.
void SendEmptyField(int16_t length);

void ReadLine(const std::string& prompt, std::string& result, int foreground, int background,
              int16_t& maxLength);

}  // namespace tocsinet
