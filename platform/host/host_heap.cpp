// Owns: the allocator's settings for a door's process.
#include "platform/host/host_heap.h"

#include <malloc.h>

namespace tocsinet {

namespace {

// A block this large costs its own mapping (two system calls) but leaves nothing behind.
constexpr int kOwnPagesFrom = 16 * 1024;
// The free top of the heap kept for the next allocations, and when it is given back.
constexpr int kKeptTop = 0;
constexpr int kGivenBackFrom = 16 * 1024;
// How often at most the heap is looked through for free pages.
constexpr long long kGiveBackEveryMs = 1000;

long long gLastGiveBackMs = 0;
bool gGivenBack = false;

}  // namespace

void TuneHostHeap() {
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TOP_PAD, kKeptTop);
  mallopt(M_TRIM_THRESHOLD, kGivenBackFrom);
  // The top the heap grew by before these settings (for the run time's first blocks) goes
  // back now: left there, the next large block would be carved from it and, once freed, leave
  // a hole under whatever small blocks came after it, instead of taking pages of its own.
  malloc_trim(0);
}

void GiveBackFreeHeap(long long nowMs) {
  if (gGivenBack && nowMs - gLastGiveBackMs < kGiveBackEveryMs) return;
  gGivenBack = true;
  gLastGiveBackMs = nowMs;
  malloc_trim(0);
}

}  // namespace tocsinet
