// What a terminal's keyboard sends, as the PC's keys.
//
// Owns: turning terminal bytes into BIOS keys (scan code and character) in a bounded buffer,
// telling a lone ESC from the start of a sequence by how long the rest takes, and whether an
// Alt key waits in the buffer (the Alt bit of the shift flags).
// Does not own: reading the terminal (terminal_display.h, the door's console) or what the
// keys mean to the program that takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tocsinet {

// The keyboard buffer holds what the BIOS buffer holds; more keys wait in the terminal.
constexpr size_t kConsoleKeyBufferSize = 15;

class TerminalKeys {
 public:
  // Turns bytes into keys; a key that finds the buffer full is dropped, as the BIOS drops
  // it. nowMs: milliseconds of any monotonic clock, the same for every call.
  void Feed(const std::string& bytes, long long nowMs);
  // An unfinished sequence that waited its time out ends now: a lone ESC is the Esc key.
  void ExpirePendingEscape(long long nowMs);
  // An unfinished sequence (a lone ESC, say) waits to be told from a key.
  bool EscapePending() const { return !pending_.empty(); }
  // Milliseconds until ExpirePendingEscape has something to do, or -1.
  long long EscapeWakeInMs(long long nowMs) const;
  // Room left in the buffer: each key takes at least one byte, so reading no more bytes
  // than this never loses one.
  size_t Room() const { return kConsoleKeyBufferSize - keys_.size(); }
  // Whether an Alt combination waits in the buffer.
  bool AltWaiting() const;
  // Forgets the keys and any unfinished sequence.
  void Clear();

  std::deque<uint16_t>& Keys() { return keys_; }
  const std::deque<uint16_t>& Keys() const { return keys_; }

 private:
  std::deque<uint16_t> keys_;
  std::string pending_;
  long long pendingSinceMs_ = 0;
};

}  // namespace tocsinet
