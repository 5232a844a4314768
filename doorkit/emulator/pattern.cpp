// Owns: RepeatPattern and the expansion of the groups inside a pattern, both bounded.
#include "doorkit/emulator/pattern.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "doorkit/emulator/cells.h"
#include "doorkit/emulator/emulator.h"
#include "doorkit/state/kit_state.h"

namespace tocsinet {

namespace {

constexpr uint8_t kCtrlV = 22, kCtrlY = 25;
// The expanded pattern goes to the parser this many bytes at a time, so that no piece is much
// larger than what is left of the allowance; inside a piece the parser looks at the allowance
// before each step (RepeatMayGoOn), so at most one step (a few characters, a row of a plain
// repeat, a clear) is drawn past it.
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

bool RepeatMayGoOn() { return gKit.emulator.repeatDepth == 0 || AllowanceLeft() > 0; }

std::string ExpandPattern(const std::string& pattern, size_t room, size_t& work) {
  // What is still to scan is queue[head, end). A replacement goes in front of it, into the
  // space before head, so that a group it brings is replaced in its turn; when that space is
  // too small the queue is made again with at least as much space as it holds.
  std::string queue = pattern;
  size_t head = 0;
  std::string done;
  size_t written = 0;
  while (head < queue.size() && done.size() < room) {
    if (static_cast<uint8_t>(queue[head]) != kCtrlV) {
      // Everything up to the next ^V is plain pattern bytes.
      const size_t mark = std::min(queue.find(static_cast<char>(kCtrlV), head), queue.size());
      const size_t taken = std::min(mark - head, room - done.size());
      done.append(queue, head, taken);
      head += taken;
      continue;
    }
    const size_t left = queue.size() - head;
    if (left < 2 || static_cast<uint8_t>(queue[head + 1]) != kCtrlY) {
      done.push_back(static_cast<char>(kCtrlV));  // a ^V that starts no group
      ++head;
      continue;
    }
    if (left < 3 || left < 4 + static_cast<size_t>(static_cast<uint8_t>(queue[head + 2]))) {
      // Cut off by the end of the pattern: the header goes, the bytes it holds stay.
      head += std::min<size_t>(3, left);
      continue;
    }
    const size_t length = static_cast<uint8_t>(queue[head + 2]);
    const size_t count = static_cast<uint8_t>(queue[head + 3 + length]);
    // Nothing behind a replacement can be dropped early (a later group with a count of 0
    // gives nothing), so the whole replacement goes in, within the work allowance.
    const size_t produced = length * count;
    if (written + produced > room) break;  // the pattern ends here
    written += produced;
    const std::string body = queue.substr(head + 3, length);
    head += 4 + length;
    if (produced == 0) continue;
    if (head < produced) {
      const size_t space = std::max(produced, queue.size() - head);
      queue = std::string(space, '\0') + queue.substr(head);
      head = space;
    }
    head -= produced;
    // The body once, then what is written copied on, doubling.
    char* at = queue.data() + head;
    std::memcpy(at, body.data(), length);
    for (size_t filled = length; filled < produced;) {
      const size_t piece = std::min(filled, produced - filled);
      std::memcpy(at + filled, at, piece);
      filled += piece;
    }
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

}  // namespace tocsinet
