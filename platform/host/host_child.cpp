// Owns: running the command interpreter as a child: which interpreter, its descriptors (the
// console's terminal or /dev/null, never the caller's line, nothing else inherited), its
// terminal and process group, its signals, and waiting for it.
// Does not own: the terminal's modes around the child (HostConsole) or the line itself.
#include "platform/host/host_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"
#include "terminal/terminal_modes.h"

extern char** environ;

namespace tocsinet {

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ChooseInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string value = Setting(name);
    if (!value.empty()) return value;
  }
  return "/bin/sh";
}

// The child's environment: the door's own, with TERM naming the console's terminal when the
// console is a terminal of its own (the door's TERM then describes the caller's terminal),
// or the relayed terminal's (relayedTerm).
std::vector<std::string> ChildEnvironment(bool consolePresent, const std::string& relayedTerm) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
  std::string console = Setting("TOCSINET_CONSOLE");
  if (!relayedTerm.empty() || (consolePresent && !console.empty() && console != "auto" && console != "none")) {
    std::string term = relayedTerm.empty() ? Setting("TOCSINET_CONSOLE_TERM") : relayedTerm;
    if (term.empty()) term = "xterm-256color";
    std::erase_if(variables, [](const std::string& v) { return v.rfind("TERM=", 0) == 0; });
    variables.push_back("TERM=" + term);
  }
  return variables;
}

void CloseFrom(int first) {
  if (close_range(static_cast<unsigned>(first), UINT_MAX, 0) == 0) return;
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) close(fd);
}

// Signal dispositions the door set that must not reach the child: ignored signals stay
// ignored across exec (a shell with SIGPIPE ignored never dies of a broken pipe).
void ResetSignals() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int number : {SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM, SIGWINCH, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
    sigaction(number, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Between fork and exec: only async-signal-safe calls. Never returns.
// terminalPath names terminal afresh (/proc/self/fd/N): the child's own open of it, so the
// door's non-blocking flag, which a file description carries, does not reach a program that
// expects its reads to wait for the sysop's keys.
[[noreturn]] void StartChild(int terminal, const char* terminalPath, bool ownTerminal, bool jobControl, int nullFd,
                             int reportFd, char* const argv[], char* const envp[]) {
  // Held until ResetSignals clears the mask just before the exec.
  TerminalStopGuard guard;
  if (ownTerminal) {
    // The console is the door's own terminal: the child becomes a job of its own, in the
    // foreground when the door is, so ^C and ^Z reach the child and not the door.
    setpgid(0, 0);
    if (jobControl) tcsetpgrp(terminal, getpid());
  } else {
    // A session of its own: the caller's terminal (the door's controlling one on a stdio
    // line) is out of reach, even through /dev/tty; a console terminal that is nobody's
    // controlling terminal becomes the child's, for job control.
    setsid();
  }
  int own = terminal >= 0 ? open(terminalPath, O_RDWR | O_CLOEXEC) : -1;
  if (terminal >= 0 && own < 0) {
    // No /proc: the door's own description, waiting again (the door puts its flag back).
    own = terminal;
    int flags = fcntl(own, F_GETFL);
    if (flags >= 0) fcntl(own, F_SETFL, flags & ~O_NONBLOCK);
  }
  if (!ownTerminal && own >= 0) ioctl(own, TIOCSCTTY, 0);

  int standard = own >= 0 ? own : nullFd;
  // Above the standard three first, so the moves below never overwrite one another.
  int report = reportFd >= 0 ? fcntl(reportFd, F_DUPFD_CLOEXEC, 10) : -1;
  int source = standard >= 0 ? fcntl(standard, F_DUPFD, 10) : -1;
  for (int fd = 0; fd <= 2; ++fd) {
    if (source >= 0) dup2(source, fd);
    else close(fd);
  }
  if (report >= 0 && dup2(report, 3) == 3) {
    fcntl(3, F_SETFD, FD_CLOEXEC);
    CloseFrom(4);
    report = 3;
  } else {
    CloseFrom(3);
    report = -1;
  }
  ResetSignals();

  if (std::strchr(argv[0], '/') != nullptr) execve(argv[0], argv, envp);
  else execvpe(argv[0], argv, envp);
  int error = errno;
  if (report >= 0) {
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
  }
  _exit(127);
}

// Makes group the terminal's foreground; the door may be in the background by then, where
// tcsetpgrp would otherwise stop it with SIGTTOU.
void GiveTerminalTo(int terminal, pid_t group) {
  TerminalStopGuard guard;
  tcsetpgrp(terminal, group);
}

// A child that outlives the caller's hang-up by this long is killed: the BBS may give the
// node to the next caller, and the terminals would stay as the door left them.
constexpr long long kEndGraceMs = 1000;
// The BBS's request to end the door is kept within a fifth of a second, this wait included:
// a BBS sends SIGKILL soon after, and the door must have given the terminals back by then.
constexpr long long kTerminateGraceMs = 150;

}  // namespace

int RunHostCommand(const std::string& commandLine, HostConsole& console, HostLine& line, const ChildRun& run) {
  std::string interpreter = ChooseInterpreter();
  std::vector<std::string> arguments{interpreter};
  if (!commandLine.empty()) {
    arguments.emplace_back("-c");
    arguments.push_back(commandLine);
  }
  const bool relayed = run.terminal >= 0;
  std::vector<std::string> variables = ChildEnvironment(console.Present(), relayed ? run.term : std::string());
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int terminal = relayed ? run.terminal : console.InputFd();
  // Never the caller's line, whatever the console turned out to be.
  if (terminal >= 0 && line.IsSameStream(terminal)) terminal = -1;
  bool ownTerminal = terminal >= 0 && tcgetsid(terminal) == getsid(0);
  bool jobControl = ownTerminal && tcgetpgrp(terminal) == getpgrp();

  std::string terminalPath = terminal >= 0 ? "/proc/self/fd/" + std::to_string(terminal) : std::string();

  int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;

  // A relayed child leaves the console as it is: the terminal it runs on is its own.
  if (!relayed) console.SuspendForChild();
  // A door that has its own children reaped unasked would have the kit's reaped too, its
  // status lost: the kit holds SIGCHLD until its child has ended.
  if (ChildrenReapedUnasked()) WakeOnChildSignals(true);
  pid_t pid = fork();
  if (pid == 0) {
    StartChild(terminal, terminalPath.c_str(), ownTerminal, jobControl, nullFd, report[1], argv.data(), envp.data());
  }
  if (report[1] >= 0) close(report[1]);
  if (nullFd >= 0) close(nullFd);

  int result = -1;
  if (pid > 0) {
    // Both sides set the group, so neither depends on which runs first.
    if (ownTerminal) setpgid(pid, pid);
    if (jobControl) GiveTerminalTo(terminal, pid);

    // The report pipe closes on a successful exec and carries errno on a failed one.
    int execError = 0;
    ssize_t got = -1;
    if (report[0] >= 0) {
      // Waited for in the loop, every source served meanwhile; then the read takes what is
      // there at once.
      bool reported = false;
      {
        EventLoop::Scoped watch(TheEventLoop(), report[0], POLLIN, [&reported](short) { reported = true; });
        TheEventLoop().RunUntil([&reported] { return reported; }, -1);
      }
      do {
        got = read(report[0], &execError, sizeof execError);
      } while (got < 0 && errno == EINTR);
    }
    bool started = got != static_cast<ssize_t>(sizeof execError);
    if (run.started) run.started();

    // Asleep in the host's loop until the child ends (its pidfd), stops or goes on (SIGCHLD,
    // through the signals' source), a signal comes, or the caller's line hangs up: every
    // source of the door is heard meanwhile, and each wakes the loop, so nothing slips in
    // between a look and the wait.
    EventLoop& loop = TheEventLoop();
    EventLoop::Id childWatch = 0;
    const bool watched = loop.WatchChild(pid, [] {}, childWatch);
    // A stop reaches the door only as SIGCHLD, and so does the end where the kernel has no
    // pidfd; an end before this is found by the first look below.
    if (jobControl || !watched) WakeOnChildSignals(true);
    bool passedOn = false;
    bool toldOfTermination = false;
    bool killed = false;
    long long killAt = 0;
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid, &status, WNOHANG | (jobControl ? WUNTRACED : 0));
      if (done == pid && WIFSTOPPED(status)) {
        // A job stopped with ^Z has no shell to come back to: it goes on in the foreground.
        kill(-pid, SIGCONT);
        continue;
      }
      if (done == pid) break;
      if (done < 0 && errno != EINTR) {
        status = -1;
        break;
      }
      // The BBS ends the door: the child (an interactive shell ignores SIGTERM) is told its
      // terminal is gone, so the door can end with it; one that ignores that too is killed.
      if (gTerminateSignal && !toldOfTermination) {
        toldOfTermination = true;
        long long terminateAt = HostMonotonicMs() + kTerminateGraceMs;
        // A noise maker already told of the hang-up gets no longer than this either.
        if (!passedOn || terminateAt < killAt) killAt = terminateAt;
        passedOn = true;
        kill(-pid, SIGHUP);
        kill(-pid, SIGTERM);
        kill(-pid, SIGCONT);
      }
      // The caller has hung up: a program the door runs (a noise maker) is ended, so the
      // carrier-lost end can follow. The sysop's own interpreter (no command line) is the
      // sysop's: it runs on, and the end follows when the sysop leaves it.
      if (!passedOn && !commandLine.empty() && line.CarrierLost() != 0) {
        passedOn = true;
        killAt = HostMonotonicMs() + kEndGraceMs;
        kill(-pid, SIGTERM);
        kill(-pid, SIGCONT);
      }
      // The relayed terminal's client has gone: the shell is hung up, as an ssh session's is,
      // and one that stays is ended.
      if (!passedOn && run.terminalGone && run.terminalGone()) {
        passedOn = true;
        killAt = HostMonotonicMs() + kEndGraceMs;
        kill(-pid, SIGHUP);
        kill(-pid, SIGCONT);
      }
      long long wakeNs = -1;
      if (passedOn && !killed) {
        long long left = killAt - HostMonotonicMs();
        if (left <= 0) {
          kill(-pid, SIGKILL);
          killed = true;
        } else {
          wakeNs = HostMonotonicNs() + left * 1000000LL;
        }
      }
      // Without the signals' descriptor, a look now and then.
      if (SignalWakeFd() < 0 && wakeNs < 0) wakeNs = HostMonotonicNs() + 100LL * 1000000LL;
      loop.Turn(wakeNs);
    }
    if (watched) loop.Forget(childWatch);
    if (jobControl) GiveTerminalTo(terminal, getpgrp());
    if (!started) result = -1;
    else if (status != -1 && WIFEXITED(status)) result = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
  }
  WakeOnChildSignals(false);
  if (report[0] >= 0) close(report[0]);
  if (!relayed) console.ResumeAfterChild();
  return result;
}

}  // namespace tocsinet
