// The signals a BBS sends a door, turned into flags the host checks at safe points.
//
// Owns: SIGHUP (a lost carrier), SIGTERM and every other signal whose default would end the
// door where it stands (SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, the real-time
// signals...: end the session now, through the door's exit), SIGWINCH (repaint), SIGCHLD
// while a child runs: all blocked and read from one signalfd, a source of the loop, so a
// signal wakes whatever wait the door is in. SIGPIPE (ignored: a broken line is noticed by
// its write), SIGXFSZ (ignored: a file-size limit is a short write), and the terminals put
// back when a fault (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) ends it.
// A child gets an empty mask and the default dispositions back before its exec
// (host_child.cpp).
#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

namespace tocsinet {

extern volatile std::sig_atomic_t gHangupSignal;
// The signal that asked the door to end (SIGTERM, SIGINT, ...), 0 until one came.
extern volatile std::sig_atomic_t gTerminateSignal;
extern volatile std::sig_atomic_t gResizeSignal;

void InstallHostSignals();
// How the log names the end a signal asked for: "SIGTERM from the BBS", "SIGINT".
std::string TerminationReason(int signalNumber);
// The signals' descriptor: readable once any of the signals above has come; -1 when there
// is none (the signals are then handled, and interrupt a wait instead).
int SignalWakeFd();
// Reads what came on it into the flags above; a program with a poll of its own calls it
// after each wait, the host's loop in every turn.
void DrainSignalWakeFd();
// While on, a child stopping, going on or ending makes the descriptor readable too. Off puts
// the door's own SIGCHLD disposition back as it was.
void WakeOnChildSignals(bool on);
// Whether the door's SIGCHLD disposition (SIG_IGN, SA_NOCLDWAIT) has the kernel reap its
// children unasked, so that a child's status would be lost to the kit's wait.
bool ChildrenReapedUnasked();

// A terminal whose modes the door changed: on a fatal fault its modes are put back and the
// leave text (may be null) written to it before the process dies as the fault says.
// Answers a handle for ForgetTerminalModes, or -1 when every place is taken.
int RememberTerminalModes(int fd, const termios& modes, const char* leaveText);
// A new leave text for a remembered terminal (the door's picture changed). The text must stay
// as it is until the next change or ForgetTerminalModes.
void ChangeTerminalLeaveText(int handle, const char* leaveText);
void ForgetTerminalModes(int handle);

// A terminal remembered for a fatal fault while it lives, with a leave text that may change
// at every frame: it keeps two copies, so the one a fault handler may be reading is never
// the one being rewritten.
class FaultRestoredTerminal {
 public:
  FaultRestoredTerminal() = default;
  ~FaultRestoredTerminal() { Forget(); }
  FaultRestoredTerminal(const FaultRestoredTerminal&) = delete;
  FaultRestoredTerminal& operator=(const FaultRestoredTerminal&) = delete;

  void Remember(int fd, const termios& modes, const std::string& leaveText);
  void ChangeLeaveText(const std::string& leaveText);
  void Forget();
  bool Remembered() const { return handle_ >= 0; }

 private:
  // The copy the handler is not reading, filled with text.
  const char* Fill(const std::string& text);

  int handle_ = -1;
  std::array<std::vector<char>, 2> texts_;
  int shown_ = 0;
};

// A file the door made that must not outlive it (the room's socket): removed too when a
// fatal fault ends the door. One at a time; the path is copied.
void RemovePathOnFatalSignal(const char* path);
void ForgetPathOnFatalSignal();

}  // namespace tocsinet
