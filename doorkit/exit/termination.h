// The door's own end when the BBS asks it to stop.
//
// Owns: EndOnTermination, which start-up installs as the machine's termination handler.
// Does not own: when the host calls it (at a safe point after SIGTERM, never inside a
// signal handler).
#pragma once

#include <string>

namespace tocsinet {

// Runs the door exit's steps (colours reset, DESQview's shadowing ended, the farewell
// notice or the cleared local screen, the line closed) unless the exit already runs, then
// the door's exit hooks, and ends the program as every other end does.
void EndOnTermination(const std::string& reason);

}  // namespace tocsinet
