// The C library's heap as a door that mostly waits wants it.
//
// Owns: the allocator's settings for a door's process.
// Does not own: any allocation.
#pragma once

namespace tocsinet {

// Large blocks (a folder's listing, a whole frame for a big terminal) get pages of their own
// that go back to the system when freed, and the heap's free top goes back as soon as it is
// worth a few pages, instead of the 128 KiB the C library keeps by default: a door waits for
// most of its session, and what it used once to start should not stay in the memory of
// every door a board has running. Called once, at the start.
void TuneHostHeap();

}  // namespace tocsinet
