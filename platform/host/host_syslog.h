// The system log's socket, spoken to directly rather than through syslog(3), which says
// nothing when no one listens: the door must know when its log goes nowhere.
//
// Owns: TOCSINET_SYSLOG_SOCKET (else /dev/log), connecting to it (datagram, else stream),
// and sending one message in the form every syslog daemon and journald read: priority,
// local time, identity "tocsinet" with the process id, the text.
// Does not own: what the text says or where the log goes instead (host_log.h).
#pragma once

#include <string>

namespace tocsinet {

class SyslogSocket {
 public:
  SyslogSocket() = default;
  ~SyslogSocket() { Close(); }
  SyslogSocket(const SyslogSocket&) = delete;
  SyslogSocket& operator=(const SyslogSocket&) = delete;

  // The socket's path: TOCSINET_SYSLOG_SOCKET, else /dev/log.
  static std::string Path();
  // Connects; false with what went wrong (e.g. "/dev/log: No such file or directory").
  bool Connect(std::string& problem);
  // Sends text (one line, already made safe) as a notice; reconnects once when the daemon
  // was restarted. False with the problem when the log cannot take it.
  bool Send(const std::string& text, std::string& problem);
  void Close();

 private:
  bool SendOnce(const std::string& message);
  int fd_ = -1;
  bool stream_ = false;
  std::string path_;
};

}  // namespace tocsinet
