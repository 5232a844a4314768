// Owns: the signals the host takes, read from a signalfd in the loop, and the terminals put
// back on a fault.
#include "platform/host/host_signals.h"

#include <poll.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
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

// Signals whose default would end the door where it stands (someone's kill, a limit
// reached): the door ends through its exit instead, as for SIGTERM, terminals restored.
constexpr int kEndingSignals[] = {SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};

// The signals the kit takes, blocked so that each waits in the kernel until the loop reads
// it from gSignalFd: no handler runs in the middle of the door's work, and one that comes
// just before a wait ends that wait at once. -1: no descriptor to be had, handlers instead.
int gSignalFd = -1;
sigset_t gTaken;
bool gTakenMade = false;

// A signal that came, noted for the host's next look at the flags.
void Note(int number) {
  if (number == SIGHUP) {
    gHangupSignal = 1;
  } else if (number == SIGWINCH) {
    gResizeSignal = 1;
  } else if (number != SIGCHLD && gTerminateSignal == 0) {
    // SIGTERM, or any other signal that would end the door where it stands: the first one
    // names the end.
    gTerminateSignal = number;
  }
}

// Without the descriptor: the same notes from a handler, whose signal interrupts the wait.
void OnSignal(int number) {
  int saved = errno;
  Note(number);
  errno = saved;
}

// Whether a signal that came is the kit's. Its disposition says, which the kit leaves as it
// was (SIGHUP, SIGTERM and SIGWINCH made the default at the start): one the door was started
// with ignored, or has ignored since, stays ignored, and one the door has a handler of its own
// for (a sanitizer's, say) is that handler's, from now on without the kit. Asked only when
// such a signal comes, so the door's start pays for no look at each.
bool TakenByTheKit(int number) {
  if (number == SIGCHLD) return true;
  struct sigaction current {};
  if (sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) return true;
  if (current.sa_handler != SIG_IGN) {
    sigdelset(&gTaken, number);
    signalfd(gSignalFd, &gTaken, 0);
    // Raised again while still blocked, so the handler has it the moment it is let through.
    raise(number);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
  return false;
}

void ChangeTaken(int number, bool taken) {
  if (taken) {
    sigaddset(&gTaken, number);
  } else {
    sigdelset(&gTaken, number);
  }
  signalfd(gSignalFd, &gTaken, 0);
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
  if (!gTakenMade) {
    gTakenMade = true;
    sigemptyset(&gTaken);
    for (int number : {SIGHUP, SIGTERM, SIGWINCH}) sigaddset(&gTaken, number);
    for (int number : kEndingSignals) sigaddset(&gTaken, number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&gTaken, number);
    // Blocked first, so that none that comes meanwhile takes its default.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &gTaken, &before);
    gSignalFd = signalfd(-1, &gTaken, SFD_NONBLOCK | SFD_CLOEXEC);
    if (gSignalFd >= 0) {
      // These are the kit's whatever the door was started with (nohup's SIGHUP ignored, say).
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigemptyset(&standard.sa_mask);
      for (int number : {SIGHUP, SIGTERM, SIGWINCH}) sigaction(number, &standard, nullptr);
      // One of the loop's sources, in every wait of the door.
      TheEventLoop().Watch(gSignalFd, POLLIN, [](short) { DrainSignalWakeFd(); });
    } else {
      // Handlers instead: SIGHUP, SIGTERM and SIGWINCH are the kit's whatever they were; of
      // the others, one the door was started with ignored, or has a handler of its own
      // for, stays so.
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;  // no SA_RESTART: a blocking call returns so the flag is seen
      for (int number : {SIGHUP, SIGTERM, SIGWINCH}) sigaction(number, &action, nullptr);
      auto takeOver = [&action](int number) {
        struct sigaction previous {};
        if (sigaction(number, &action, &previous) == 0 && previous.sa_handler != SIG_DFL) {
          sigaction(number, &previous, nullptr);
        }
      };
      for (int number : kEndingSignals) takeOver(number);
      for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) takeOver(number);
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
  } else if (gSignalFd >= 0) {
    pthread_sigmask(SIG_BLOCK, &gTaken, nullptr);
  }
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

int SignalWakeFd() { return gSignalFd; }

void DrainSignalWakeFd() {
  if (gSignalFd < 0) return;
  signalfd_siginfo came[8];
  for (;;) {
    ssize_t n = read(gSignalFd, came, sizeof came);
    if (n < static_cast<ssize_t>(sizeof came[0])) return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof came[0]; ++i) {
      int number = static_cast<int>(came[i].ssi_signo);
      if (TakenByTheKit(number)) Note(number);
    }
    if (static_cast<std::size_t>(n) < sizeof came) return;
  }
}

void WakeOnChildSignals(bool on) {
  // The door's own SIGCHLD disposition (a handler for children of its own, SIG_IGN) is put
  // back as it was once the kit's child has ended, not reset to the default.
  static struct sigaction doorsOwn {};
  static bool taken = false;
  if (on && !taken) {
    // Never SIG_IGN meanwhile, which would have the kernel reap the kit's child unasked.
    struct sigaction action {};
    action.sa_handler = gSignalFd >= 0 ? SIG_DFL : OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    taken = sigaction(SIGCHLD, &action, &doorsOwn) == 0;
    if (taken && gSignalFd >= 0) {
      ChangeTaken(SIGCHLD, true);
      sigset_t child;
      sigemptyset(&child);
      sigaddset(&child, SIGCHLD);
      pthread_sigmask(SIG_BLOCK, &child, nullptr);
    }
  } else if (!on && taken) {
    if (gSignalFd >= 0) {
      // What came for the kit's child is read as the kit's, before the door's own
      // disposition is back and the signal let through to it.
      DrainSignalWakeFd();
      ChangeTaken(SIGCHLD, false);
      sigaction(SIGCHLD, &doorsOwn, nullptr);
      sigset_t child;
      sigemptyset(&child);
      sigaddset(&child, SIGCHLD);
      pthread_sigmask(SIG_UNBLOCK, &child, nullptr);
    } else {
      sigaction(SIGCHLD, &doorsOwn, nullptr);
    }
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
