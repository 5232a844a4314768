// Programs of the build run the way a BBS (or a sysop's shell) runs them: the door binary
// with its drop file, the caller's line and the sysop's console on pseudo-terminals or
// sockets, or the viewer on a terminal.
//
// Owns: starting one (its descriptors, folder, environment, session), reading what it sends
// on the descriptors the test watches without ever blocking, and its end (reaped, or killed
// when a test gives up on it). Does not own: the pseudo-terminals (pty.h), the screens the
// bytes are shown on (terminal_screen.h), or what a test does with what it read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_screen.h"

// How to start a program for one test.
struct ProgramLaunch {
  std::string program;            // the binary's path
  std::vector<std::string> args;  // its arguments after its name
  std::string folder;             // its working folder; empty: the test's own
  // NAME=value to set over the test's environment. The door's settings (TOCSINET_*, RA,
  // COMSPEC) are never taken from the test's environment, so a developer's own cannot
  // change a test: only the ones given here reach the program.
  std::vector<std::string> environment;
  // The program gets environment and nothing of the test's own (no PATH, HOME or SHELL of a
  // developer), for a test whose program starts a shell it must know everything about.
  bool onlyTheGivenEnvironment = false;
  int input = -1;         // standard input; -1: /dev/null
  int output = -1;        // standard output; -1: /dev/null
  int error = -1;         // standard error; -1: errorFile, or /dev/null without one
  std::string errorFile;  // created (emptied) for standard error when error is -1
  // Further descriptors it inherits: a descriptor here -> its number in the program.
  std::vector<std::pair<int, int>> descriptors;
  // Standard input becomes its controlling terminal, as for a program a terminal started.
  bool controllingTerminal = false;
};

// The door binary of this build started as a BBS starts it: in folder, with the arguments
// (the drop file's name), nothing else set yet.
ProgramLaunch DoorLaunch(const std::string& folder, const std::vector<std::string>& args = {"DOOR.SYS"});

class Pty;

class ProgramRun {
 public:
  ProgramRun() = default;
  // A program still running is killed and reaped.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Starts it in a session of its own, every other descriptor closed; false when it could
  // not be forked.
  bool Start(const ProgramLaunch& launch);
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads what fd receives into a text of its own and, when given, onto a screen; answers
  // the stream's number. The descriptor stays the test's.
  int Watch(int fd, TerminalScreen* screen = nullptr);
  // Reads no more from the stream (before the test closes its descriptor, say).
  void Unwatch(int stream);
  const std::string& Received(int stream) const { return streams_[stream].received; }
  // The stream reached its end (a socket or pipe closed by the program's side).
  bool Closed(int stream) const { return streams_[stream].closed; }

  // Waits up to ms for anything to read on the watched streams, then reads all there is.
  void Pump(int ms = 20);
  // Pumps until done() or until seconds have passed; answers done().
  bool PumpUntil(const std::function<bool()>& done, double seconds);

  // Whether the program's main thread is asleep in an interruptible wait (a poll, a read, a
  // sleep), not running or ready to run. A door that has sent a text and is found asleep
  // after it has done everything it does before its next wait: the keys a test types now are
  // read by that wait, not thrown away by a purge the door had still to make.
  bool Asleep() const;
  // Whether the program's exit has begun (or it has ended): the kernel closes a process's
  // descriptors only after that, so a line found closed while the program is not exiting was
  // closed by the program itself.
  bool Exiting() const;
  // Pumps until Asleep() or until seconds have passed; answers Asleep().
  bool WaitUntilAsleep(double seconds = 60);

  // Whether the program has ended; reaps it then. Never waits.
  bool Ended();
  // Pumps until the program ends or seconds have passed; answers Ended().
  bool WaitForEnd(double seconds);
  // Kills and reaps it, if it is still running.
  void Kill();
  // The raw wait status once it has ended; -1 before.
  int Status() const { return status_; }
  // Whether it ended with exit status 0.
  bool ExitedCleanly() const;
  // Seconds since the start.
  double Seconds() const;

 private:
  struct Stream {
    int fd = -1;
    TerminalScreen* screen = nullptr;
    std::string received;
    bool watched = true;
    bool closed = false;
  };

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::chrono::steady_clock::time_point start_{};
  std::vector<Stream> streams_;
};

// Starts launch with the caller's line on line's slave, as a BBS hands a door its caller, and
// closes the slave here once the program has it, so that the caller's hang-up is the
// master's close alone. Its standard error goes to errorFile unless that is empty. A door
// that does not start is a failure of the test.
bool StartOnCallerLine(ProgramRun& run, ProgramLaunch launch, Pty& line, const std::string& errorFile = {});

// A run whose standard output and error were read to their end.
struct CapturedRun {
  int status = -1;  // the exit status; 128 + the signal's number when a signal ended it
  std::string out, err;
};

// Runs the program with its standard output and error on pipes read to their end (the
// launch's output and error are replaced). A program still running after seconds is killed,
// so a hang fails the test instead of stalling the suite.
CapturedRun RunCapturingOutput(ProgramLaunch launch, double seconds = 60);

// The modes of a terminal (its path) as stty -g saves them, read from outside the programs
// using it; empty when stty cannot read them.
std::string TerminalModes(const std::string& terminal);
