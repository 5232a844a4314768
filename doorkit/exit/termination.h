// The door's own end when the BBS asks it to stop.
//
// Owns: EndOnTermination, which start-up installs as the machine's termination handler.
// Does not own: when the host calls it (at a safe point after SIGTERM) or the program's
// end that follows (the host ends with status 0).
#pragma once

#include <string>

// Runs the door exit's steps (colours reset, DESQview's shadowing ended, the farewell
// notice or the cleared local screen, the line closed) unless the exit already runs, and
// returns so that the host can end the program.
void EndOnTermination(const std::string& reason);
