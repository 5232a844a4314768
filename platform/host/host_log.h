// The door's log: what each session did, for the sysop to read afterwards.
//
// Owns: the TOCSINET_LOG setting (syslog, the default, with identity "tocsinet"; a file;
// or none), one line per event with the local date, time and node in front, each line one
// append so that many nodes can share a file, and the fall-back to syslog when the file
// cannot be opened.
// Does not own: what the events are (the kit and the program say, through the machine's
// WriteLog) or the node (host_node.h).
#pragma once

#include <optional>
#include <string>

// Writes one event to the log. Callable from any host code at any time, before the kit
// runs or without it: the setting is read on the first call. Control characters in the
// text are shown as '?', so that an event is always one line.
void WriteHostLog(const std::string& event);

// The line that says the TOCSINET_LOG value cannot be used, or nothing when it can. The log
// itself has it already; the host shows it on standard error too.
std::optional<std::string> HostLogSettingProblem();

// Reads TOCSINET_LOG afresh on the next event (a test that changes the setting).
void ResetHostLog();
