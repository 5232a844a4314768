// Owns: RepeatPattern and the expansion of the groups inside a pattern, both bounded.
#include "doorkit/emulator/pattern.h"

#include <algorithm>
#include <string_view>

#include "doorkit/emulator/cells.h"
#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"

namespace {

constexpr uint8_t kCtrlV = 22, kCtrlY = 25;
// The expanded pattern goes to the parser this many bytes at a time, and the allowance is
// looked at between: what one piece may draw past it (a few plain repeats, a few clears) is
// small beside the allowance.
constexpr size_t kFeedPiece = 16;

// The allowance brought up to date with what the screen layer drew since the last look.
int32_t AllowanceLeft() {
  EmulatorState& emu = gKit.emulator;
  const uint32_t now = DrawnSoFar();
  const uint32_t drawn = std::min<uint32_t>(now - emu.repeatTally, kMaxRepeatDraw);
  emu.repeatTally = now;
  emu.repeatBudget = emu.repeatBudget - static_cast<int32_t>(drawn);
  return emu.repeatBudget;
}

}  // namespace

std::string ExpandPattern(const std::string& pattern, size_t room, size_t& work) {
  // What is still to scan, last byte first: the scan takes from the back, and a replacement
  // goes back on the back, so that a group it brings is replaced in its turn.
  std::string pending(pattern.rbegin(), pattern.rend());
  auto front = [&pending](size_t index) {
    return static_cast<uint8_t>(pending[pending.size() - 1 - index]);
  };
  std::string done;
  size_t written = 0;
  while (!pending.empty() && done.size() < room) {
    const bool group = pending.size() >= 2 && front(0) == kCtrlV && front(1) == kCtrlY;
    if (!group) {
      done.push_back(pending.back());
      pending.pop_back();
      continue;
    }
    if (pending.size() < 3 || pending.size() < 4 + static_cast<size_t>(front(2))) {
      // Cut off by the end of the pattern: the header goes, the bytes it holds stay.
      pending.resize(pending.size() - std::min<size_t>(3, pending.size()));
      continue;
    }
    const size_t length = front(2);
    const size_t count = front(3 + length);
    std::string body(length, '\0');
    for (size_t k = 0; k < length; ++k) body[k] = static_cast<char>(front(3 + k));
    pending.resize(pending.size() - 4 - length);
    // Nothing behind a replacement can be dropped early (a later group with a count of 0
    // gives nothing), so the whole replacement goes in, within the work allowance.
    const size_t produced = length * count;
    if (written + produced > room) break;  // the pattern ends here
    written += produced;
    const std::string backwards(body.rbegin(), body.rend());
    for (size_t copy = 0; copy < count; ++copy) pending += backwards;
  }
  work += written;
  return done;
}

void RepeatPattern(const std::string& pattern) {
  EmulatorState& emu = gKit.emulator;
  const int count = emu.patternCount;
  if (emu.repeatDepth >= kMaxRepeatDepth) return;
  // The outermost repeat gets the whole allowance; the repeats that start while it is drawn
  // draw from what it has left.
  const bool outermost = emu.repeatDepth == 0;
  if (outermost) {
    emu.repeatBudget = kMaxRepeatDraw;
    emu.repeatTally = DrawnSoFar();
  }
  if (count > 0 && !pattern.empty() && AllowanceLeft() > 0) {
    size_t work = 0;
    const std::string expanded =
        ExpandPattern(pattern, static_cast<size_t>(emu.repeatBudget), work);
    emu.repeatBudget -= static_cast<int32_t>(std::min<size_t>(work, kMaxRepeatDraw));
    ++emu.repeatDepth;
    for (int i = 0; i < count && AllowanceLeft() > 0; ++i) {
      for (size_t at = 0; at < expanded.size() && AllowanceLeft() > 0;) {
        const size_t piece = std::min({kFeedPiece, expanded.size() - at,
                                       static_cast<size_t>(emu.repeatBudget)});
        emu.repeatBudget -= static_cast<int32_t>(piece);
        EmulateText(std::string_view(expanded).substr(at, piece));
        at += piece;
      }
    }
    --emu.repeatDepth;
  }
  if (outermost) emu.repeatDrawn = kMaxRepeatDraw - AllowanceLeft();
}
