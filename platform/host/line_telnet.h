// The telnet layer of a telnet line (RFC 854 and its option negotiation).
//
// Owns: the telnet state of one connection: taking commands, option negotiation and
// subnegotiations out of what the caller sends, doubling byte 255 in what we send, and
// the options we offer (we echo, we suppress go-ahead, binary both ways so every byte 0 to
// 255 passes) and those we refuse.
// Does not own: the descriptor (host_line writes what this layer hands it).
#pragma once

#include <cstddef>
#include <functional>

struct telnet_t;
union telnet_event_t;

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
  // Bytes as they came from the peer.
  void Receive(const unsigned char* bytes, size_t size);
  // Our data for the peer; byte 255 goes out doubled.
  void Send(const unsigned char* bytes, size_t size);
  // The peer broke the protocol beyond repair.
  bool Broken() const { return broken_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  telnet_t* telnet_ = nullptr;
  Sink data_, wire_;
  bool broken_ = false;
};
