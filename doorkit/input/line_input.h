// Line input: a prompted, fielded, edited line from either side.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// The input field: length blanks in the current colours, then the cursor back to its start.
void SendEmptyField(int16_t length);

}  // namespace tocsinet
