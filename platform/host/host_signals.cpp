// Owns: the host's signal handlers, their self-pipe, and the terminals put back on a fault.
#include "platform/host/host_signals.h"

#include <poll.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "terminal/terminal_renderer.h"

namespace tocsinet {

volatile std::sig_atomic_t gHangupSignal = 0;
volatile std::sig_atomic_t gTerminateSignal = 0;
volatile std::sig_atomic_t gResizeSignal = 0;

namespace {
int gWakePipe[2] = {-1, -1};
bool gWakeWatched = false;

void OnSignal(int number) {
  int saved = errno;
  if (number == SIGHUP) {
    gHangupSignal = 1;
  } else if (number == SIGWINCH) {
    gResizeSignal = 1;
  } else if (number != SIGCHLD && gTerminateSignal == 0) {
    // SIGTERM, or any other signal that would end the door where it stands: the first one
    // names the end.
    gTerminateSignal = number;
  }
  if (gWakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(gWakePipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// The console and the caller's line, each at most once, and a spare.
struct RememberedTerminal {
  volatile std::sig_atomic_t used = 0;
  int fd = -1;
  termios modes{};
  // Changed while the door runs, so the handler reads it whole or not at all.
  std::atomic<const char*> leaveText{nullptr};
};
static_assert(std::atomic<const char*>::is_always_lock_free);
RememberedTerminal gTerminals[4];

// The room's socket; a sun_path is at most 108 bytes.
char gPathToRemove[128];
volatile std::sig_atomic_t gPathToRemoveSet = 0;

// Faults: the door cannot go on, so the terminals are put back and the fault ends it.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// Signals whose default would end the door where it stands (someone's kill, a limit
// reached): the door ends through its exit instead, as for SIGTERM, terminals restored.
constexpr int kEndingSignals[] = {SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};

// Only async-signal-safe calls: write and tcsetattr. The handler is gone once it runs
// (SA_RESETHAND), so the signal raised again ends the process as it would have.
void OnFatalSignal(int number) {
  for (RememberedTerminal& t : gTerminals) {
    if (t.used == 0) continue;
    if (const char* leaveText = t.leaveText.load(std::memory_order_relaxed)) {
      ssize_t ignored = write(t.fd, leaveText, std::strlen(leaveText));
      (void)ignored;
    }
    tcsetattr(t.fd, TCSANOW, &t.modes);
  }
  if (gPathToRemoveSet != 0) unlink(gPathToRemove);
  raise(number);
}
}  // namespace

void InstallHostSignals() {
  // A stuck terminal holds up no end the BBS asked for.
  HurryTerminalWritesWhile(&gTerminateSignal);
  // A slow console's frame waits in the host's loop, where the signals and every other
  // source are heard.
  WaitForTerminalsWith([](int fd, int ms) {
    EventLoop& loop = TheEventLoop();
    bool writable = false;
    EventLoop::Scoped watch(loop, fd, POLLOUT, [&writable](short) { writable = true; });
    loop.RunUntil([&writable] { return writable || gTerminateSignal != 0; }, HostMonotonicNs() + ms * 1000000LL);
  });
  if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns so the flag is seen
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGWINCH, &action, nullptr);
  // A signal the door was started with ignored stays ignored: each is taken over in one
  // call, and the rare one that was ignored is put back (a look first would be two calls
  // for every signal, and the door's start would pay for them all).
  auto takeOver = [&action](int number) {
    struct sigaction previous {};
    if (sigaction(number, &action, &previous) == 0 && previous.sa_handler != SIG_DFL) {
      sigaction(number, &previous, nullptr);
    }
  };
  for (int number : kEndingSignals) takeOver(number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) takeOver(number);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file-size limit reached by a log line is a short write the log takes back and reports,
  // not the end of the caller's session.
  sigaction(SIGXFSZ, &ignore, nullptr);

  // A fault must not leave the sysop's terminal without echo. A handler already there (a
  // sanitizer's report, say) stays in charge.
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  // Held back while the handler runs, so putting a terminal's modes back from the
  // background cannot stop the process instead.
  sigaddset(&fatal.sa_mask, SIGTTOU);
  fatal.sa_flags = SA_RESETHAND;
  for (int number : kFatalSignals) {
    struct sigaction previous {};
    if (sigaction(number, &fatal, &previous) == 0 && previous.sa_handler != SIG_DFL) {
      sigaction(number, &previous, nullptr);
    }
  }
  // The self-pipe is one of the loop's sources, in every wait of the door.
  if (gWakePipe[0] >= 0 && !gWakeWatched) {
    gWakeWatched = true;
    TheEventLoop().Watch(gWakePipe[0], POLLIN, [](short) { DrainSignalWakeFd(); });
  }
}

std::string TerminationReason(int signalNumber) {
  if (signalNumber == SIGTERM) return "SIGTERM from the BBS";
  if (signalNumber == SIGHUP) return "SIGHUP, the terminal hung up";
  if (signalNumber == SIGIO) return "SIGIO";  // the C library calls it by its other name, SIGPOLL
  if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX) {
    return "SIGRTMIN+" + std::to_string(signalNumber - SIGRTMIN);
  }
  const char* name = sigabbrev_np(signalNumber);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signalNumber);
}

int SignalWakeFd() { return gWakePipe[0]; }

void DrainSignalWakeFd() {
  char buffer[64];
  while (gWakePipe[0] >= 0 && read(gWakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void WakeOnChildSignals(bool on) {
  // The door's own SIGCHLD disposition (a handler for children of its own, SIG_IGN) is put
  // back as it was once the kit's child has ended, not reset to the default.
  static struct sigaction doorsOwn {};
  static bool taken = false;
  if (on && !taken) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    taken = sigaction(SIGCHLD, &action, &doorsOwn) == 0;
  } else if (!on && taken) {
    sigaction(SIGCHLD, &doorsOwn, nullptr);
    taken = false;
  }
}

bool ChildrenReapedUnasked() {
  struct sigaction current {};
  return sigaction(SIGCHLD, nullptr, &current) == 0 &&
         (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0);
}

int RememberTerminalModes(int fd, const termios& modes, const char* leaveText) {
  for (int i = 0; i < static_cast<int>(std::size(gTerminals)); ++i) {
    RememberedTerminal& t = gTerminals[i];
    if (t.used != 0) continue;
    t.fd = fd;
    t.modes = modes;
    t.leaveText = leaveText;
    // The handler may run between any two of these: the record is whole before it counts.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t.used = 1;
    return i;
  }
  return -1;
}

void RemovePathOnFatalSignal(const char* path) {
  gPathToRemoveSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (std::strlen(path) >= sizeof gPathToRemove) return;
  std::strcpy(gPathToRemove, path);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPathToRemoveSet = 1;
}

void ForgetPathOnFatalSignal() { gPathToRemoveSet = 0; }

void ChangeTerminalLeaveText(int handle, const char* leaveText) {
  if (handle < 0 || handle >= static_cast<int>(std::size(gTerminals))) return;
  // The text is whole before the handler can see it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gTerminals[handle].leaveText.store(leaveText, std::memory_order_relaxed);
}

void ForgetTerminalModes(int handle) {
  if (handle >= 0 && handle < static_cast<int>(std::size(gTerminals))) gTerminals[handle].used = 0;
}

const char* FaultRestoredTerminal::Fill(const std::string& text) {
  std::vector<char>& spare = texts_[1 - shown_];
  // Room for the ending NUL too, or pushing it would double the copy's size.
  spare.reserve(text.size() + 1);
  spare.assign(text.begin(), text.end());
  spare.push_back('\0');
  shown_ = 1 - shown_;
  return spare.data();
}

void FaultRestoredTerminal::Remember(int fd, const termios& modes, const std::string& leaveText) {
  Forget();
  handle_ = RememberTerminalModes(fd, modes, Fill(leaveText));
}

void FaultRestoredTerminal::ChangeLeaveText(const std::string& leaveText) {
  if (handle_ < 0) return;
  ChangeTerminalLeaveText(handle_, Fill(leaveText));
}

void FaultRestoredTerminal::Forget() {
  ForgetTerminalModes(handle_);
  handle_ = -1;
}

}  // namespace tocsinet
