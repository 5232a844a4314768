// The file-exists test.
//
// Owns: FEXIST's contract: 1 when a regular file matching the name (DOS wildcards in the
// last part) exists, 0 on every other outcome, never blocking, never asking anyone; and
// FindFile, the door's form of it (tocsinet/kit.h).
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

int16_t FEXIST(const std::string& name);

}  // namespace tocsinet
