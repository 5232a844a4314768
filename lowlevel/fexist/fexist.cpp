// Owns: the file-exists test and its name buffer limit.
#include "lowlevel/fexist/fexist.h"

#include <climits>

#include "platform/dosfiles.h"

namespace tocsinet {

namespace {

// The longest name searched. DOS's find-first took 64 characters; a Linux BBS's node
// folders are easily deeper than that, and refusing such a name would call an existing
// drop file missing. The host's own limit on a path is the one that holds here.
constexpr std::size_t kLongestName = PATH_MAX - 1;

// The raw find: -1 when a match is found, 0 otherwise.
int16_t RawFind(const std::string& name) {
  if (name.empty() || name.size() > kLongestName) return 0;
  if (name.find('\0') != std::string::npos) return 0;
  return DosFileMatches(name) ? -1 : 0;
}

}  // namespace

int16_t FEXIST(const std::string& name) { return RawFind(name) == -1 ? 1 : 0; }

bool FindFile(const std::string& name) { return FEXIST(name) == 1; }

}  // namespace tocsinet
