// The caller's line on the host.
//
// Owns: the serial-driver operations over the line TOCSINET_LINE names (stdio, an inherited
// socket, a serial device, or a connection the door makes itself), the 2048-byte receive
// buffer filled in blocks, raw mode for a terminal line and its restoring, CR LF and CR NUL
// arriving as one CR, the caller's character set, the carrier watch, DTR, and sends that
// never hang on a dead line.
// Does not own: reading the settings (line_setting), the signals (host_signals) or the
// console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/line_charset.h"
#include "platform/host/line_setting.h"

namespace tocsinet {

class HostLine {
 public:
  HostLine();
  ~HostLine();
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;
  HostLine(HostLine&&) noexcept;
  HostLine& operator=(HostLine&&) noexcept;

  // Which line a remote session uses (ChooseLine's answer), and the caller's character set.
  void Configure(const LineSetting& line, CallerCharset charset = {});

  void Open(int port, int& irq, int handshake, int useFossil);
  // Restores the line's modes and gives it back. Safe to call twice.
  void Close();
  void PurgeInput();
  int CharWaiting();
  int ReadChar();
  // The byte ReadChar would give, left waiting; -1 when CharWaiting says none.
  int PeekChar();
  // What CarrierLost, then PeekChar answer (-1 as well when the carrier is gone), for a
  // caller that has just given the loop its look.
  int PeekQuietChar();
  // Sends are gathered and written as one when the kit next waits, reads, hangs up or
  // ends (FlushSends, and every read and carrier look), or when 2048 bytes are waiting.
  void SendString(const std::string& bytes);
  void FlushSends();
  void SetCarrierWatch(int mode);
  int CarrierLost();
  void SetDtr(int on);

  // The descriptor to poll for the caller's bytes, or -1 (local, closed, or buffer full).
  int InputFd() const;
  // Reads what the line has into the receive buffer, without blocking.
  void Pump();
  // The line is one of the host loop's sources from its open to its close: its hang-up is
  // heard in every wait, and its bytes end a wait whenever none are waiting to be read.
  // The carrier has gone and the kit has not asked since (CarrierLost): a sleep must not
  // outlast the next tick, or the kit would hear of it late.
  bool LossUnseen() const;
  // The door has begun to end (its end notices, its hang-up, its exit): from now on a
  // caller who has gone is waited for by nobody.
  void NoteDoorEnding();
  // The door is ending and its caller is gone for good: the carrier was lost (end of file, a
  // hang-up, a closed or reset socket, SIGHUP), or the door itself closed a line without a
  // modem. Nothing the door still waits for can reach anyone then, so the host's waits end
  // at once. A serial line whose DTR the door holds low is the exception: a modem needs that
  // time to hang up and reset, whatever its DCD says meanwhile.
  bool CallerGoneAtEnd() const;
  // True when fd is the same stream as the line (so standard error must stay quiet).
  bool IsSameStream(int fd) const;
  // The line's descriptors, which a child must not inherit and the console must not use.
  int InFd() const;
  int OutFd() const;
  bool Active() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tocsinet
