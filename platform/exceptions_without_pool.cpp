// The memory of a thrown C++ exception as the programs take it: from malloc alone.
//
// Owns: __cxa_allocate_exception, __cxa_free_exception and their dependent-exception pair,
// which the programs' link takes from here instead of from the C++ run time linked inside
// them (cmake/Linking.cmake, tocsinet_lean_program).
// Does not own: the exception's header itself (the run time fills and reads it) or throwing,
// catching and unwinding.
//
// The run time's own versions come with a 72 KiB reserve taken from the heap before main, for
// throwing when malloc has nothing left. Its pages are never touched, but it sits at the
// bottom of the heap between the run time's first blocks and the door's own, so every
// waiting door keeps one more written page for the few hundred bytes under it. A door that
// cannot get a few hundred bytes from malloc cannot go on anyway: it ends as the run time
// ends an exception it cannot throw.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Room for the run time's header in front of the thrown object. The header's exact size is
// the run time's (128 bytes on x86-64); it is found just before the object, so a larger room
// only leaves unused bytes at the front. A multiple of 16 keeps the object aligned as
// malloc's own blocks are, as the ABI requires.
constexpr std::size_t kHeaderRoom = 256;
// The record of an exception thrown again from a std::exception_ptr, whole: 112 bytes on
// x86-64.
constexpr std::size_t kDependentRoom = 256;

}  // namespace

extern "C" void* __cxa_allocate_exception(std::size_t thrownSize) noexcept {
  auto* block = static_cast<char*>(std::malloc(kHeaderRoom + thrownSize));
  if (block == nullptr) std::terminate();
  std::memset(block, 0, kHeaderRoom);
  return block + kHeaderRoom;
}

extern "C" void __cxa_free_exception(void* thrown) noexcept {
  std::free(static_cast<char*>(thrown) - kHeaderRoom);
}

extern "C" void* __cxa_allocate_dependent_exception() noexcept {
  void* record = std::calloc(1, kDependentRoom);
  if (record == nullptr) std::terminate();
  return record;
}

extern "C" void __cxa_free_dependent_exception(void* record) noexcept { std::free(record); }
