// Owns: RepeatPattern and the expansion of the groups inside a pattern, both bounded.
#include "doorkit/emulator/pattern.h"

#include <algorithm>
#include <deque>

#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"

namespace {
constexpr uint8_t kCtrlV = 22, kCtrlY = 25;
constexpr int kMaxCount = 255;
}  // namespace

std::string ExpandPattern(const std::string& pattern) {
  // What is still to scan, in order; the scan replaces a group at its front and then looks
  // at the front again, so a group that the replacement brings is replaced in its turn.
  std::deque<uint8_t> pending(pattern.begin(), pattern.end());
  std::string done;
  size_t work = 0;
  while (!pending.empty() && done.size() < kMaxPatternBytes) {
    const bool group = pending.size() >= 2 && pending[0] == kCtrlV && pending[1] == kCtrlY;
    if (!group) {
      done.push_back(static_cast<char>(pending.front()));
      pending.pop_front();
      continue;
    }
    if (pending.size() < 3 || pending.size() < 4 + static_cast<size_t>(pending[2])) {
      // Cut off by the end of the pattern: the header goes, the bytes it holds stay.
      pending.pop_front();
      pending.pop_front();
      if (!pending.empty()) pending.pop_front();
      continue;
    }
    const size_t length = pending[2];
    const size_t count = pending[3 + length];
    const std::string body(pending.begin() + 3, pending.begin() + 3 + static_cast<long>(length));
    pending.erase(pending.begin(), pending.begin() + 4 + static_cast<long>(length));
    // Nothing behind a replacement can be dropped early (a later group with a count of 0
    // gives nothing), so the whole replacement goes in, within the work allowance.
    const size_t produced = length * count;
    if (work + produced > kMaxExpansionWork) break;  // the pattern ends here
    work += produced;
    for (size_t k = produced; k-- > 0;) pending.push_front(static_cast<uint8_t>(body[k % length]));
  }
  return done;
}

void RepeatPattern(const std::string& pattern) {
  EmulatorState& emu = gKit.emulator;
  const int count = emu.patternCount;
  if (emu.repeatDepth >= kMaxRepeatDepth) return;
  // The outermost repeat may draw its whole expanded pattern count times; the repeats that
  // form inside it draw from the same allowance.
  if (emu.repeatDepth == 0) emu.repeatBudget = static_cast<int32_t>(kMaxPatternBytes) * kMaxCount;
  if (count <= 0 || pattern.empty()) return;
  const std::string expanded = ExpandPattern(pattern);
  ++emu.repeatDepth;
  for (int i = 0; i < count && emu.repeatBudget > 0; ++i) {
    for (char code : expanded) {
      if (emu.repeatBudget <= 0) break;
      --emu.repeatBudget;
      EmulateChar(static_cast<uint8_t>(code));
    }
  }
  --emu.repeatDepth;
}
