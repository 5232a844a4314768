// A line the door dials itself: a connection to a TCP port or a Unix stream socket on which
// the BBS listens for its door.
//
// Owns: reaching HOST:PORT (every address the name has, in turn) or PATH within a bounded
// time, so that a BBS that is not listening ends the session at once, and the message that
// says why it failed.
// Does not own: the setting's text (line_setting) or using the connection (host_line).
#pragma once

#include <string>

#include "platform/host/line_setting.h"

namespace tocsinet {

// A connected, non-blocking, close-on-exec socket for a Connect or Unix line, or -1 with
// problem naming the setting, where it tried and why it failed.
int ConnectLine(const LineSetting& line, std::string& problem);

}  // namespace tocsinet
