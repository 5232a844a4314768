// Owns: running the command interpreter as a child: which interpreter, its descriptors (the
// console's terminal or /dev/null, never the caller's line, nothing else inherited), its
// terminal and process group, its signals, and waiting for it.
// Does not own: the terminal's modes around the child (HostConsole) or the line itself.
#include "platform/host/host_child.h"

#include <fcntl.h>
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

#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/host_signals.h"

extern char** environ;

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
// console is a terminal of its own (the door's TERM then describes the caller's terminal).
std::vector<std::string> ChildEnvironment(bool consolePresent) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
  std::string console = Setting("TOCSINET_CONSOLE");
  if (consolePresent && !console.empty() && console != "auto" && console != "none") {
    std::string term = Setting("TOCSINET_CONSOLE_TERM");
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
  for (int number : {SIGPIPE, SIGHUP, SIGTERM, SIGWINCH, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
    sigaction(number, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void StartChild(int terminal, bool ownTerminal, bool jobControl, int nullFd, int reportFd, char* const argv[],
                             char* const envp[]) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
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
    if (terminal >= 0) ioctl(terminal, TIOCSCTTY, 0);
  }

  int standard = terminal >= 0 ? terminal : nullFd;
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
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(terminal, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int RunHostCommand(const std::string& commandLine, HostConsole& console, HostLine& line) {
  std::string interpreter = ChooseInterpreter();
  std::vector<std::string> arguments{interpreter};
  if (!commandLine.empty()) {
    arguments.emplace_back("-c");
    arguments.push_back(commandLine);
  }
  std::vector<std::string> variables = ChildEnvironment(console.Present());
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int terminal = console.InputFd();
  // Never the caller's line, whatever the console turned out to be.
  if (terminal >= 0 && line.IsSameStream(terminal)) terminal = -1;
  bool ownTerminal = terminal >= 0 && tcgetsid(terminal) == getsid(0);
  bool jobControl = ownTerminal && tcgetpgrp(terminal) == getpgrp();

  int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;

  console.SuspendForChild();
  pid_t pid = fork();
  if (pid == 0) StartChild(terminal, ownTerminal, jobControl, nullFd, report[1], argv.data(), envp.data());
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
      do {
        got = read(report[0], &execError, sizeof execError);
      } while (got < 0 && errno == EINTR);
    }
    bool started = got != static_cast<ssize_t>(sizeof execError);

    bool passedOn = false;
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid, &status, jobControl ? WUNTRACED : 0);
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
      // terminal is gone, so the door can end with it.
      if (gTerminateSignal && !passedOn) {
        passedOn = true;
        kill(-pid, SIGHUP);
        kill(-pid, SIGTERM);
        kill(-pid, SIGCONT);
      }
    }
    if (jobControl) GiveTerminalTo(terminal, getpgrp());
    if (!started) result = -1;
    else if (status != -1 && WIFEXITED(status)) result = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
  }
  if (report[0] >= 0) close(report[0]);
  console.ResumeAfterChild();
  return result;
}
