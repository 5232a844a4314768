// The telnet layer of a telnet line (RFC 854 and its option negotiation).
//
// Owns: the telnet state of one connection: taking commands, option negotiation and
// subnegotiations out of what the caller sends, doubling byte 255 in what we send, and
// the options we offer (we echo, we suppress go-ahead, binary both ways so every byte 0 to
// 255 passes) and those we refuse. No option we agree to has a subnegotiation, so every
// subnegotiation the peer sends is dropped whole, whatever its length, before the library
// sees it: an unasked-for one can never switch on a mode (compression, say) that changes
// how the bytes after it are read.
// Does not own: the descriptor (host_line writes what this layer hands it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// libtelnet's own records, named outside the kit's namespace as the library declares them.
struct telnet_t;
union telnet_event_t;

namespace tocsinet {

// Takes subnegotiations (IAC SB ... IAC SE) out of a telnet stream, however it is split,
// in constant memory; everything else passes in order. An IAC followed by anything but SE
// or a doubled IAC inside a subnegotiation ends it there, and that IAC and its command go
// on as an ordinary command (as the telnet library itself reads them).
class SubnegotiationFilter {
 public:
  // Writes the bytes that pass to out and answers how many: at most size + 1, since an IAC
  // held back at the end of the last piece goes out with this piece's first byte.
  size_t Filter(const unsigned char* bytes, size_t size, unsigned char* out);

 private:
  enum class State : uint8_t { Data, Iac, Option, SbOption, SbData, SbIac };
  State state_ = State::Data;
};

class LineTelnet {
 public:
  // data: the caller's own bytes out of the stream; wire: bytes that must go to the peer
  // (escaped data and our negotiation answers), in order.
  using Sink = std::function<void(const unsigned char* bytes, size_t size)>;

  LineTelnet(Sink data, Sink wire);
  ~LineTelnet();
  LineTelnet(const LineTelnet&) = delete;
  LineTelnet& operator=(const LineTelnet&) = delete;

  // Sends our opening offers.
  void Start();
  // Bytes as they came from the peer. What reaches data is never more than size bytes.
  void Receive(const unsigned char* bytes, size_t size);
  // Our data for the peer; byte 255 goes out doubled.
  void Send(const unsigned char* bytes, size_t size);
  // The peer broke the protocol beyond repair.
  bool Broken() const { return broken_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self) noexcept;
  telnet_t* telnet_ = nullptr;
  SubnegotiationFilter subnegotiations_;
  std::vector<unsigned char> passed_;  // what the filter let through, for the library
  Sink data_, wire_;
  bool broken_ = false;
};

}  // namespace tocsinet
