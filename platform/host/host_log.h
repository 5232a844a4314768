// The door's log: what each session did, for the sysop to read afterwards.
//
// Owns: the TOCSINET_LOG setting (syslog, the default, with identity "tocsinet"; a file;
// or none), one line per event with the local date, time and node in front, each line one
// append, whole or not at all, so that many nodes can share a file, the fall-back to syslog
// when the file cannot be opened, and to tocsinet.log in the door's folder when syslog
// cannot be reached, said once to the sysop.
// Does not own: what the events are (the kit and the program say, through the machine's
// WriteLog), the node (host_node.h), the syslog socket (host_syslog.h) or the text's
// encoding (log_text.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tocsinet {

// Writes one event of the host's own (its text is the host's: settings, paths) to the log.
// Callable from any host code at any time, before the kit runs or without it: the setting
// is read on the first call. Control characters are shown as '?', so that an event is
// always one line.
void WriteHostLog(const std::string& event);
// The same for an event of the kit or the program, whose text is code page 437 (a caller's
// name and location): its bytes 128 to 255 are logged as their glyphs.
void WriteHostLogCp437(const std::string& event);

// The line that says the TOCSINET_LOG value cannot be used, or nothing when it can. The log
// itself has it already; the host shows it on standard error too.
std::optional<std::string> HostLogSettingProblem();

// Where the sysop hears of the log's own troubles: that it is not where it was set to go
// (syslog cannot be reached), or that a line could not be written whole. Each is said once;
// one said before a listener is set waits for it.
void SetHostLogListener(std::function<void(const std::string&)> listener);

// Where the log goes on this machine as it is now, for --help: opens and creates nothing.
std::string DescribeHostLogDestination();

// Reads TOCSINET_LOG afresh on the next event (a test that changes the setting); the
// listener is forgotten too.
void ResetHostLog();

}  // namespace tocsinet
