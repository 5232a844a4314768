// The caller's key reader on any bytes, arriving in pieces of any size: it takes every byte
// that has arrived and never waits; each key is one byte or NUL and a scan code; a sequence
// dropped whole starts with ESC and is no longer than its bound; and no byte that can never
// be part of a sequence (a control code other than ESC, or a byte of 128 and above: Enter,
// BS, a code page 437 letter) is ever dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/input/caller_keys.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

bool NeverInASequence(uint8_t b) { return (b < 0x20 && b != 27) || b >= 0x80; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TestMachine machine;
  InstallMachine(&machine);
  machine.serialPort = 1;
  machine.callerBytes.clear();
  // The first byte is the size of the pieces the bytes arrive in.
  const std::size_t piece = 1 + data[0] % 16;
  std::size_t keptCount = 0, keptSeen = 0;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t count = size - at < piece ? size - at : piece;
    machine.FeedCaller(std::string(reinterpret_cast<const char*>(data + at), count));
    for (std::size_t i = at; i < at + count; ++i) keptCount += NeverInASequence(data[i]) ? 1 : 0;
    std::size_t before = machine.callerBytes.size();
    for (std::string key = ReadCallerKey(); !key.empty(); key = ReadCallerKey()) {
      const std::size_t taken = before - machine.callerBytes.size();
      before = machine.callerBytes.size();
      if (key.size() == 1) {
        if (taken != 1) std::abort();
        keptSeen += NeverInASequence(static_cast<uint8_t>(key[0])) ? 1 : 0;
      } else if (key.size() != 2 || key[0] != '\0' || taken < 2 ||
                 taken > static_cast<std::size_t>(kLongestCallerSequence)) {
        std::abort();
      }
    }
    if (!machine.callerBytes.empty()) std::abort();  // something that had arrived was left
  }
  if (keptSeen != keptCount) std::abort();
  return 0;
}
