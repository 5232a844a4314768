// A stand-in for the system log's socket: a datagram socket a test binds where it points
// TOCSINET_SYSLOG_SOCKET, so that a door's syslog lines can be read back, and syslog can be
// there or not whatever the machine has at /dev/log.
//
// Owns: the bound socket, its removal, and reading the messages sent to it.
#pragma once

#include <string>
#include <vector>

class SyslogSink {
 public:
  explicit SyslogSink(std::string path);
  ~SyslogSink();
  SyslogSink(const SyslogSink&) = delete;
  SyslogSink& operator=(const SyslogSink&) = delete;

  bool Listening() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The messages that have arrived, waiting up to timeoutSeconds for at least count in all.
  std::vector<std::string> Messages(std::size_t count, double timeoutSeconds);
  // Stops listening and removes the socket, as a stopped daemon does.
  void Stop();

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> received_;
};
