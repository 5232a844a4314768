// Owns: the file-exists test and its name buffer limit.
#include "lowlevel/fexist/fexist.h"

#include "platform/dosfiles.h"

namespace {

// The raw find: -1 when a match is found, 0 otherwise. DOS's name buffer holds 64
// characters and a NUL; a longer name is never searched.
int16_t RawFind(const std::string& name) {
  if (name.empty() || name.size() > 64) return 0;
  if (name.find('\0') != std::string::npos) return 0;
  return DosFileMatches(name) ? -1 : 0;
}

}  // namespace

int16_t FEXIST(const std::string& name) { return RawFind(name) == -1 ? 1 : 0; }
