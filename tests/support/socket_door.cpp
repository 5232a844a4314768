// Owns: a door on an inherited socket with a console, for the tests.
#include "tests/support/socket_door.h"

#include <sys/socket.h>
#include <unistd.h>

// Runs a door between a socket pair and a console pseudo-terminal. The destructor ends the program
// before the caller's descriptor is closed.
SocketDoor::~SocketDoor() {
  run.Kill();
  if (callerFd_ >= 0) close(callerFd_);
}

bool SocketDoor::Start(const std::string& folder, const std::vector<std::string>& settings) {
  int fds[2] = {-1, -1};
  if (!console.Open() || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_LINE=socket:5", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                        "TOCSINET_LOG=none", "TOCSINET_ROOM=none"};
  for (const std::string& setting : settings) {
    // The name keeps its "=", so a setting replaces only the default of exactly that name, not one
    // that merely begins alike.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(launch.environment, [&](const std::string& given) { return given.rfind(name, 0) == 0; });
    launch.environment.push_back(setting);
  }
  launch.descriptors = {{fds[1], 5}};
  bool started = run.Start(launch);
  // The test's copy of the door's end must go, or the caller's end would never see the door close
  // its own.
  close(fds[1]);
  callerFd_ = fds[0];
  if (!started) return false;
  callerStream_ = run.Watch(callerFd_);
  // Watched so that pumping drains the console; otherwise a full terminal buffer could block the
  // door.
  run.Watch(console.master);
  return true;
}

bool SocketDoor::WaitForCaller(const std::string& text, double seconds) {
  return run.PumpUntil([&] { return CallerReceived().find(text) != std::string::npos; }, seconds);
}
