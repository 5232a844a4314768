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

}  // namespace

void TuneHostHeap() {
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TOP_PAD, kKeptTop);
  mallopt(M_TRIM_THRESHOLD, kGivenBackFrom);
}

}  // namespace tocsinet
