// Owns: TOCSINET_LOG, the log's lines and where they go.
#include "platform/host/host_log.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file_writes.h"
#include "platform/host/host_node.h"
#include "platform/host/host_syslog.h"
#include "platform/host/log_text.h"

namespace tocsinet {

namespace {

enum class LogTarget { Unread, Syslog, File, None };

// Where the log goes when syslog cannot be reached: this name in the door's folder.
constexpr const char kFallbackName[] = "tocsinet.log";

struct HostLog {
  LogTarget target = LogTarget::Unread;
  int fd = -1;
  std::string filePath;  // the log file as the sysop reads its name
  std::optional<std::string> settingProblem;
  std::vector<std::string> unheard;  // notices said before a listener was set
  std::function<void(const std::string&)> listener;
  bool shortWriteSaid = false;
};

// Never destroyed: a door's own static destructors, which run after the kit has ended it,
// may still write a line.
HostLog& TheLog() {
  static HostLog* log = new HostLog;
  return *log;
}

SyslogSocket& TheSyslog() {
  static SyslogSocket* socket = new SyslogSocket;
  return *socket;
}

void Tell(const std::string& notice) {
  if (TheLog().listener) TheLog().listener(notice);
  else TheLog().unheard.push_back(notice);
}

// The door's folder is the working directory. An existing log there in another case
// (TOCSINET.LOG) is the one written, as for every file the door writes.
std::string FallbackName() {
  if (access(kFallbackName, F_OK) == 0) return kFallbackName;
  std::string found = kFallbackName;
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, kFallbackName) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

std::string InDoorFolder(const std::string& name) {
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return name;
  std::string folder = here;
  return folder + (folder.ends_with('/') ? "" : "/") + name;
}

void WriteLine(const std::string& text);

// Syslog cannot be reached (why: the socket and its error): the log goes to the door's
// folder, and the sysop hears so, once.
void FallBackToFolder(const std::string& why) {
  TheSyslog().Close();
  const std::string name = FallbackName();
  const std::string shown = HostTextForLog(InDoorFolder(name));
  int fd = OpenForAppendSafely(name, 0640);
  if (fd < 0) {
    TheLog().target = LogTarget::None;
    Tell("syslog cannot be reached (" + HostTextForLog(why) + ") and the log file " + shown + " cannot be opened (" +
         std::strerror(errno) + "): nothing is logged");
    return;
  }
  TheLog().fd = fd;
  TheLog().filePath = shown;
  TheLog().target = LogTarget::File;
  const std::string notice = "syslog cannot be reached (" + HostTextForLog(why) + "): the log is " + shown;
  WriteLine(notice);
  Tell(notice);
}

void UseSyslog() {
  std::string problem;
  if (TheSyslog().Connect(problem)) {
    TheLog().target = LogTarget::Syslog;
  } else {
    FallBackToFolder(problem);
  }
}

// Where the log goes now, for a line that says it moved.
std::string CurrentPlace() {
  switch (TheLog().target) {
    case LogTarget::Syslog:
      return "syslog";
    case LogTarget::File:
      return TheLog().filePath;
    default:
      return "nowhere";
  }
}

void ReadSetting() {
  const char* value = std::getenv("TOCSINET_LOG");
  std::string setting = value != nullptr ? value : "";
  if (setting == "none") {
    TheLog().target = LogTarget::None;
    return;
  }
  if (setting.empty() || setting == "syslog") {
    UseSyslog();
    return;
  }
  // A path is told from a mistyped word by its slash: "./tocsinet.log" is a file in the
  // door's folder, "sylog" is a mistake to report, not a file to create.
  if (setting.find('/') == std::string::npos) {
    UseSyslog();
    TheLog().settingProblem = "TOCSINET_LOG=" + HostTextForLog(setting) +
                          " is not syslog, none or a path (a path has a /, e.g. ./tocsinet.log): logging to " +
                          CurrentPlace();
    WriteLine(*TheLog().settingProblem);
    return;
  }
  // A link planted where the log goes must not make the door append to someone else's file.
  int fd = OpenForAppendSafely(setting, 0640);
  if (fd < 0) {
    const std::string error = std::strerror(errno);
    UseSyslog();
    WriteLine("cannot open the log file TOCSINET_LOG=" + HostTextForLog(setting) + " (" + error + "): logging to " +
              CurrentPlace());
    return;
  }
  TheLog().fd = fd;
  TheLog().filePath = HostTextForLog(setting);
  TheLog().target = LogTarget::File;
}

void ToFile(const std::string& text) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // One write of the whole line: with O_APPEND the kernel puts it at the end in one piece,
  // however many nodes write the same file; a full disk leaves no part of it.
  if (AppendWhole(TheLog().fd, std::string(stamp) + " node " + HostNode() + ": " + text + "\n")) return;
  if (TheLog().shortWriteSaid) return;
  TheLog().shortWriteSaid = true;
  Tell("the log file " + TheLog().filePath + " cannot take a whole line (" + std::strerror(errno) +
       "): lines that do not fit are left out");
}

// One line of safe text to wherever the log goes now.
void WriteLine(const std::string& text) {
  switch (TheLog().target) {
    case LogTarget::File:
      ToFile(text);
      break;
    case LogTarget::Syslog: {
      std::string problem;
      if (TheSyslog().Send("node " + HostNode() + ": " + text, problem)) break;
      // Gone since the start (the daemon stopped): this line and the rest go to the file.
      FallBackToFolder(problem);
      if (TheLog().target == LogTarget::File) ToFile(text);
      break;
    }
    default:
      break;
  }
}

void Write(const std::string& text) {
  if (TheLog().target == LogTarget::Unread) ReadSetting();
  WriteLine(text);
}

}  // namespace

void WriteHostLog(const std::string& event) { Write(HostTextForLog(event)); }

void WriteHostLogCp437(const std::string& event) { Write(Cp437TextForLog(event)); }

std::optional<std::string> HostLogSettingProblem() {
  if (TheLog().target == LogTarget::Unread) ReadSetting();
  return TheLog().settingProblem;
}

void SetHostLogListener(std::function<void(const std::string&)> listener) {
  TheLog().listener = std::move(listener);
  if (!TheLog().listener) return;
  std::vector<std::string> unheard = std::move(TheLog().unheard);
  TheLog().unheard.clear();
  for (const std::string& notice : unheard) TheLog().listener(notice);
}

std::string DescribeHostLogDestination() {
  const char* value = std::getenv("TOCSINET_LOG");
  std::string setting = value != nullptr ? value : "";
  if (setting == "none") return "nowhere (TOCSINET_LOG=none)";
  if (setting.find('/') != std::string::npos) return "the file " + HostTextForLog(setting);
  const std::string mistake =
      setting.empty() || setting == "syslog" ? "" : " (TOCSINET_LOG=" + HostTextForLog(setting) + " is not a path with a /)";
  SyslogSocket probe;
  std::string problem;
  if (probe.Connect(problem)) return "syslog, identity tocsinet (journalctl -t tocsinet)" + mistake;
  return "the file " + HostTextForLog(InDoorFolder(FallbackName())) + mistake + ", as syslog cannot be reached here (" +
         HostTextForLog(problem) + ")";
}

void ResetHostLog() {
  if (TheLog().fd >= 0) close(TheLog().fd);
  TheSyslog().Close();
  TheLog() = HostLog{};
}

}  // namespace tocsinet
