// The door as a BBS starts it for a caller on an inherited socket, with the sysop's console
// on a pseudo-terminal: for the end-to-end tests that drive the configuration question.
//
// Owns: the caller's end of the socket (descriptor 5 in the door), the console, starting the
// door with no sound, log or room unless told, and waiting for a text to reach the caller.
// Does not own: running the program (door_process.h) or the folder (the test's).
#pragma once

#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/pty.h"

class SocketDoor {
 public:
  SocketDoor() = default;
  ~SocketDoor();
  SocketDoor(const SocketDoor&) = delete;
  SocketDoor& operator=(const SocketDoor&) = delete;

  // Starts the door in folder; settings (NAME=value) come on top of the defaults. False when
  // the socket, the console or the door could not be had.
  bool Start(const std::string& folder, const std::vector<std::string>& settings = {});
  // Pumps until text has reached the caller; false after seconds.
  bool WaitForCaller(const std::string& text, double seconds = 30);
  const std::string& CallerReceived() const { return run.Received(callerStream_); }

  ProgramRun run;
  Pty console;

 private:
  int callerFd_ = -1;
  int callerStream_ = -1;
};
