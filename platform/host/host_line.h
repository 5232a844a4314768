// The caller's line on the host.
//
// Owns: TOCSINET_LINE (stdio, socket:FD, telnet:FD, socket and telnet with the drop file's
// handle, tty:PATH), the serial-driver operations over it, the 2048-byte receive buffer,
// raw mode for a terminal line and its restoring, CR LF and CR NUL arriving as one CR, the
// carrier watch, DTR, and sends that never hang on a dead line.
// Does not own: the signals (host_signals) or the console.
#pragma once

#include <cstdint>
#include <string>

class HostLine {
 public:
  HostLine();
  ~HostLine();

  // Which line a remote session uses, read from TOCSINET_LINE at start; the drop file's
  // socket handle (DOOR32.SYS) when the setting names none.
  void Configure(const std::string& setting, int dropFileHandle);

  void Open(int port, int& irq, int handshake, int useFossil);
  // Restores the line's modes and gives it back. Safe to call twice.
  void Close();
  void PurgeInput();
  int CharWaiting();
  int ReadChar();
  void SendString(const std::string& bytes);
  void SetCarrierWatch(int mode);
  int CarrierLost();
  void SetDtr(int on);

  // The descriptor to poll for the caller's bytes, or -1 (local, closed, or buffer full).
  int InputFd() const;
  // Reads what the line has into the receive buffer, without blocking.
  void Pump();
  // True when fd is the same stream as the line (so standard error must stay quiet).
  bool IsSameStream(int fd) const;
  // The line's descriptors, which a child must not inherit and the console must not use.
  int InFd() const;
  int OutFd() const;
  bool Active() const;

 private:
  struct Impl;
  Impl* impl_;
};
