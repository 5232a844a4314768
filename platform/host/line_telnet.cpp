// Owns: one telnet connection's protocol state, through libtelnet.
#include "platform/host/line_telnet.h"

#include <libtelnet.h>

#include <utility>

namespace tocsinet {

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// What we agree to when the peer asks: we echo (the caller's terminal must not), we
// suppress go-ahead on both sides (character at a time), and binary both ways so byte 255
// and the high half pass as data. Everything else (terminal type, window size, linemode,
// the peer's echo) is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

size_t SubnegotiationFilter::Filter(const unsigned char* bytes, size_t size, unsigned char* out) {
  size_t put = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;  // held until we know whether a subnegotiation begins
        } else {
          out[put++] = b;
        }
        break;
      case State::SbIac:
        if (b == kSe) {
          state_ = State::Data;
          break;
        }
        if (b == kIac) {
          state_ = State::SbData;  // a doubled 255 inside the subnegotiation
          break;
        }
        // Anything else ends the subnegotiation, and IAC b is a command of its own.
        [[fallthrough]];
      case State::Iac:
        if (b == kSb) {
          state_ = State::SbOption;
          break;
        }
        out[put++] = kIac;
        out[put++] = b;
        // WILL, WONT, DO and DONT take one option byte, whatever its value.
        state_ = b >= kWill && b <= kDont ? State::Option : State::Data;
        break;
      case State::Option:
        out[put++] = b;
        state_ = State::Data;
        break;
      case State::SbOption:
        state_ = State::SbData;
        break;
      case State::SbData:
        if (b == kIac) state_ = State::SbIac;
        break;
    }
  }
  return put;
}

LineTelnet::LineTelnet(Sink data, Sink wire) : data_(std::move(data)), wire_(std::move(wire)) {
  telnet_ = telnet_init(kOptions, &LineTelnet::OnEvent, 0, this);
  if (telnet_ == nullptr) broken_ = true;
}

LineTelnet::~LineTelnet() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void LineTelnet::Start() {
  if (telnet_ == nullptr) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void LineTelnet::Receive(const unsigned char* bytes, size_t size) {
  if (telnet_ == nullptr || size == 0) return;
  // A held IAC from the last piece may come out with this one's first byte.
  if (passed_.size() < size + 1) passed_.resize(size + 1);
  size_t kept = subnegotiations_.Filter(bytes, size, passed_.data());
  if (kept > 0) telnet_recv(telnet_, reinterpret_cast<const char*>(passed_.data()), kept);
}

void LineTelnet::Send(const unsigned char* bytes, size_t size) {
  if (telnet_ == nullptr || size == 0) return;
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes), size);
}

void LineTelnet::OnEvent(telnet_t*, telnet_event_t* event, void* self) noexcept {
  auto* line = static_cast<LineTelnet*>(self);
  // Called from inside the telnet library's C code: nothing may be thrown through it. A
  // sink that fails (memory gone) leaves the line broken, and the door ends the call.
  try {
    switch (event->type) {
      case TELNET_EV_DATA:
        line->data_(reinterpret_cast<const unsigned char*>(event->data.buffer), event->data.size);
        break;
      case TELNET_EV_SEND:
        line->wire_(reinterpret_cast<const unsigned char*>(event->data.buffer), event->data.size);
        break;
      case TELNET_EV_ERROR:
        line->broken_ = true;
        break;
      default:
        // Commands (IP, AYT, BRK, ...), negotiation results and subnegotiations are the
        // protocol's own business: none of them reaches the door as input.
        break;
    }
  } catch (...) {
    line->broken_ = true;
  }
}

}  // namespace tocsinet
