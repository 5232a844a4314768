// Owns: TOCSINET_LOG, the log's lines and where they go.
#include "platform/host/host_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_writes.h"
#include "platform/host/host_node.h"

namespace {

enum class LogTarget { Unread, Syslog, File, None };

struct HostLog {
  LogTarget target = LogTarget::Unread;
  int fd = -1;
  bool syslogOpen = false;
  std::optional<std::string> settingProblem;
};

HostLog gLog;

// One line, whatever the event holds: a caller's name or a path with a control character
// in it must not start a second line or send a terminal sequence to whoever reads the log.
std::string OneLine(const std::string& event) {
  std::string line = event;
  for (char& c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return line;
}

void ToSyslog(const std::string& line) {
  if (!gLog.syslogOpen) {
    openlog("tocsinet", LOG_PID, LOG_USER);
    gLog.syslogOpen = true;
  }
  syslog(LOG_NOTICE, "node %s: %s", HostNode().c_str(), line.c_str());
}

void ReadSetting() {
  const char* value = std::getenv("TOCSINET_LOG");
  std::string setting = value != nullptr ? value : "";
  gLog.target = LogTarget::Syslog;
  if (setting.empty() || setting == "syslog") return;
  if (setting == "none") {
    gLog.target = LogTarget::None;
    return;
  }
  // A path is told from a mistyped word by its slash: "./tocsinet.log" is a file in the
  // door's folder, "sylog" is a mistake to report, not a file to create.
  if (setting.find('/') == std::string::npos) {
    gLog.settingProblem = "TOCSINET_LOG=" + OneLine(setting) +
                          " is not syslog, none or a path (a path has a /, e.g. ./tocsinet.log): logging to syslog";
    ToSyslog(*gLog.settingProblem);
    return;
  }
  // A link planted where the log goes must not make the door append to someone else's file.
  int fd = OpenForAppendSafely(setting, 0640);
  if (fd < 0) {
    ToSyslog("cannot open the log file TOCSINET_LOG=" + OneLine(setting) + " (" + std::strerror(errno) +
             "): logging to syslog");
    return;
  }
  gLog.fd = fd;
  gLog.target = LogTarget::File;
}

void ToFile(const std::string& line) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string whole = std::string(stamp) + " node " + HostNode() + ": " + line + "\n";
  // One write of the whole line: with O_APPEND the kernel puts it at the end in one piece,
  // however many nodes write the same file.
  ssize_t written;
  do {
    written = write(gLog.fd, whole.data(), whole.size());
  } while (written < 0 && errno == EINTR);
}

}  // namespace

void WriteHostLog(const std::string& event) {
  if (gLog.target == LogTarget::Unread) ReadSetting();
  switch (gLog.target) {
    case LogTarget::File:
      ToFile(OneLine(event));
      break;
    case LogTarget::Syslog:
      ToSyslog(OneLine(event));
      break;
    default:
      break;
  }
}

std::optional<std::string> HostLogSettingProblem() {
  if (gLog.target == LogTarget::Unread) ReadSetting();
  return gLog.settingProblem;
}

void ResetHostLog() {
  if (gLog.fd >= 0) close(gLog.fd);
  if (gLog.syslogOpen) closelog();
  gLog = HostLog{};
}
