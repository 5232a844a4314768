// One door to a console terminal.
//
// Owns: the lock a door holds on the terminal it drives as the sysop's console, so that a
// second door given the same terminal (one CONSOLE.TTY for several nodes) leaves it alone
// instead of drawing over the first and taking half of its keys.
// Does not own: opening the console (host_console.cpp).
#pragma once

#include <string>

namespace tocsinet {

enum class ConsoleLockAnswer {
  Taken,          // this door drives the terminal now; lockFd holds the lock
  HeldByAnother,  // a live door drives it already
  NotLockable,    // the device cannot be opened again or locked: the door goes on without one
};

// Locks the terminal at path (advisory, on the device itself) with a descriptor of its own,
// closed on exec and never handed to a child, so the lock goes with the door however it ends
// (SIGKILL included) and no program it started can keep it.
ConsoleLockAnswer TakeConsoleLock(const std::string& path, int& lockFd);
void ReleaseConsoleLock(int& lockFd);

}  // namespace tocsinet
