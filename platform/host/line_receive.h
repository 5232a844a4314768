// The caller's bytes waiting to be read: a fixed ring of 2048 bytes, and CR LF / CR NUL
// arriving as one CR.
//
// Owns: the receive buffer and the one byte of state that joins a CR to the LF or NUL after
// it, however the stream was split into reads. The line reads no more than Free() bytes at
// a time and nothing between the read and Take makes more bytes than it was given, so the
// ring does not overflow; should a layer ever break that, the excess waits, in order, until
// the ring has room, and Free() stays 0 (the line stops reading) until it has gone in:
// nothing the caller sent is lost.
// Does not own: reading the descriptor (host_line) or the telnet layer.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tocsinet {

class LineReceive {
 public:
  static constexpr size_t kCapacity = 2048;

  // joinCrPairs: a CR followed by LF or NUL is delivered as the CR alone.
  void SetJoinCrPairs(bool join) { joinCrPairs_ = join; }
  size_t Free() const { return overflow_.empty() ? kCapacity - count_ : 0; }
  size_t Count() const { return count_ + overflow_.size(); }
  bool Empty() const { return count_ == 0; }

  // Takes bytes as they came off the line (after the telnet and character-set layers).
  void Take(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      unsigned char c = bytes[i];
      if (joinCrPairs_) {
        bool pairEnd = afterCr_ && (c == '\n' || c == '\0');
        afterCr_ = c == '\r';
        if (pairEnd) continue;
      }
      if (count_ < kCapacity && overflow_.empty()) {
        ring_[(head_ + count_) % kCapacity] = c;
        ++count_;
      } else {
        overflow_ += static_cast<char>(c);
      }
    }
  }

  unsigned char Front() const { return ring_[head_]; }

  unsigned char Pop() {
    unsigned char c = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    if (!overflow_.empty()) {
      ring_[(head_ + count_) % kCapacity] = static_cast<unsigned char>(overflow_.front());
      ++count_;
      overflow_.erase(0, 1);
    }
    return c;
  }

  // Forgets the waiting bytes. Whether the last byte off the line was a CR is the stream's
  // own state and stays: an LF after a purged CR is still half of that CR's pair.
  void Clear() {
    head_ = 0;
    count_ = 0;
    overflow_.clear();
  }

 private:
  std::array<unsigned char, kCapacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
  std::string overflow_;
  bool joinCrPairs_ = false;
  bool afterCr_ = false;
};

}  // namespace tocsinet
