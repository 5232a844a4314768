// The C library's heap as a door that mostly waits wants it.
//
// Owns: the allocator's settings for a door's process, and when its free pages go back.
// Does not own: any allocation.
#pragma once

namespace tocsinet {

// Large blocks (a folder's listing, a whole frame for a big terminal) get pages of their own
// that go back to the system when freed, and the heap's free top goes back as soon as it is
// worth a few pages, instead of the 128 KiB the C library keeps by default: a door waits for
// most of its session, and what it used once to start should not stay in the memory of
// every door a board has running. Called once, at the start.
void TuneHostHeap();

// Before the door sleeps: the whole free pages inside the heap (what start-up or a screenful
// of drawing left between blocks still in use, which the C library keeps) go back to the
// system, at most once a second, so that a burst of work costs one look and a waiting door
// keeps only what it uses. nowMs is the host's monotonic clock.
void GiveBackFreeHeap(long long nowMs);

}  // namespace tocsinet
