// Owns: running the build's programs for the tests.
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/pty.h"

extern char** environ;

namespace {

// The door's own settings: a test names every one it wants.
bool IsDoorSetting(const std::string& name) {
  return name.rfind("TOCSINET_", 0) == 0 || name == "RA" || name == "COMSPEC";
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// A door a test starts joins no room unless the test gives it one: the default folders
// are shared by every door of the machine (and of the tests running beside).
void KeepOutOfTheRoom(std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (NameOf(entry) == "TOCSINET_ROOM") return;
  }
  entries.push_back("TOCSINET_ROOM=none");
}

// Nor does it log unless the test says where: the machine's syslog may be missing (the
// door would then write tocsinet.log in the test's folder and say so) or the real one.
void KeepOutOfTheSystemLog(std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (NameOf(entry) == "TOCSINET_LOG" || NameOf(entry) == "TOCSINET_SYSLOG_SOCKET") return;
  }
  entries.push_back("TOCSINET_LOG=none");
}

std::vector<std::string> EnvironmentFor(const ProgramLaunch& launch) {
  if (launch.onlyTheGivenEnvironment) {
    std::vector<std::string> entries = launch.environment;
    KeepOutOfTheRoom(entries);
    KeepOutOfTheSystemLog(entries);
    return entries;
  }
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = NameOf(entry);
    bool given = false;
    for (const std::string& setting : launch.environment) given = given || NameOf(setting) == name;
    if (!given && !IsDoorSetting(name)) entries.push_back(entry);
  }
  for (const std::string& setting : launch.environment) entries.push_back(setting);
  KeepOutOfTheRoom(entries);
  KeepOutOfTheSystemLog(entries);
  return entries;
}

std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int kNull = -2;        // stands for /dev/null in the moves below
constexpr int kErrorFile = -3;   // stands for the launch's error file

}  // namespace

ProgramLaunch DoorLaunch(const std::string& folder, const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = TOCSINET_BINARY_DIR "/alert/tocsinet";
  launch.args = args;
  launch.folder = folder;
  return launch;
}

ProgramRun::~ProgramRun() { Kill(); }

bool ProgramRun::Start(const ProgramLaunch& launch) {
  // Everything the child needs is made here: after fork it only moves descriptors and execs.
  std::vector<std::string> environment = EnvironmentFor(launch);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = {FileNameOf(launch.program)};
  arguments.insert(arguments.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::pair<int, int>> moves = {
      {launch.input >= 0 ? launch.input : kNull, 0},
      {launch.output >= 0 ? launch.output : kNull, 1},
      {launch.error >= 0 ? launch.error : launch.errorFile.empty() ? kNull : kErrorFile, 2}};
  moves.insert(moves.end(), launch.descriptors.begin(), launch.descriptors.end());
  std::vector<int> copies(moves.size(), -1);
  std::vector<bool> target(256, false);
  for (const auto& [from, to] : moves) {
    if (to >= 0 && to < 256) target[static_cast<std::size_t>(to)] = true;
  }

  start_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    int errorFile = launch.errorFile.empty() ? -1 : open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Copies out of the way first, so no move overwrites a descriptor a later one needs.
    for (std::size_t i = 0; i < moves.size(); ++i) {
      int from = moves[i].first == kNull ? null : moves[i].first == kErrorFile ? errorFile : moves[i].first;
      copies[i] = fcntl(from, F_DUPFD, 100);
    }
    for (std::size_t i = 0; i < moves.size(); ++i) dup2(copies[i], moves[i].second);
    for (int fd = 3; fd < 256; ++fd) {
      if (!target[static_cast<std::size_t>(fd)]) close(fd);
    }
    if (launch.controllingTerminal) ioctl(0, TIOCSCTTY, 0);
    // As a BBS starts a program: no signal held back, whatever a host part in this test
    // process blocked for its own loop.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(launch.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid_ > 0;
}

int ProgramRun::Watch(int fd, TerminalScreen* screen) {
  Stream stream;
  stream.fd = fd;
  stream.screen = screen;
  streams_.push_back(std::move(stream));
  return static_cast<int>(streams_.size()) - 1;
}

void ProgramRun::Unwatch(int stream) { streams_[stream].watched = false; }

void ProgramRun::Pump(int ms) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pollfd> fds;
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!streams_[i].watched || streams_[i].closed) continue;
    fds.push_back({streams_[i].fd, POLLIN, 0});
    which.push_back(i);
  }
  bool readSome = false;
  int ready = fds.empty() ? 0 : poll(fds.data(), fds.size(), ms);
  // Read until nothing more is waiting, one read a ready descriptor at a time, so that a
  // descriptor that blocks is never read when it has nothing.
  while (ready > 0) {
    bool got = false;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Stream& stream = streams_[which[k]];
      char buffer[8192];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        stream.received.append(buffer, static_cast<std::size_t>(n));
        if (stream.screen != nullptr) stream.screen->Feed(buffer, static_cast<std::size_t>(n));
        got = true;
      } else {
        // The end of a socket or pipe; a pseudo-terminal without a slave open says EIO and
        // may be opened again, so it stays watched.
        if (n == 0) stream.closed = true;
        fds[k].fd = -1;
      }
    }
    if (!got) break;
    readSome = true;
    ready = poll(fds.data(), fds.size(), 0);
  }
  // A hang-up answers poll at once: wait out the rest, so a caller's loop does not spin.
  if (!readSome) {
    auto left = std::chrono::milliseconds(ms) - (std::chrono::steady_clock::now() - start);
    if (left > std::chrono::milliseconds(0)) std::this_thread::sleep_for(left);
  }
}

bool ProgramRun::PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    Pump(20);
  }
  return done();
}

namespace {

// The fields of /proc/PID/stat after the program's name ("pid (name) state ppid ..."; the
// name may hold anything, the last ')' ends it): [0] the state, [6] the kernel's flags.
// Empty when the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return {};
  std::string stat(buffer, static_cast<std::size_t>(n));
  std::size_t at = stat.rfind(')');
  std::vector<std::string> fields;
  if (at == std::string::npos) return fields;
  for (at += 1; at < stat.size() && fields.size() < 7;) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    std::size_t end = stat.find(' ', at);
    if (end == std::string::npos) end = stat.size();
    if (end > at) fields.push_back(stat.substr(at, end - at));
    at = end;
  }
  return fields;
}

constexpr unsigned long kProcessExiting = 0x4;  // the kernel's PF_EXITING

}  // namespace

bool ProgramRun::Asleep() const {
  if (pid_ <= 0 || ended_) return false;
  std::vector<std::string> fields = StatFields(pid_);
  return !fields.empty() && fields[0] == "S";
}

bool ProgramRun::Exiting() const {
  if (pid_ <= 0) return false;
  if (ended_) return true;
  std::vector<std::string> fields = StatFields(pid_);
  if (fields.size() < 7 || fields[0] == "Z" || fields[0] == "X") return true;
  return (std::stoul(fields[6]) & kProcessExiting) != 0;
}

bool ProgramRun::WaitUntilAsleep(double seconds) {
  return PumpUntil([this] { return Asleep(); }, seconds);
}

bool ProgramRun::Ended() {
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    status_ = status;
  }
  return ended_;
}

bool ProgramRun::WaitForEnd(double seconds) {
  return PumpUntil([this] { return Ended(); }, seconds);
}

void ProgramRun::Kill() {
  if (pid_ <= 0 || Ended()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  status_ = status;
}

bool ProgramRun::ExitedCleanly() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

double ProgramRun::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

CapturedRun RunCapturingOutput(ProgramLaunch launch, double seconds) {
  CapturedRun result;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  launch.output = out[1];
  launch.error = err[1];
  ProgramRun run;
  bool started = run.Start(launch);
  close(out[1]);
  close(err[1]);
  if (!started) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  int outStream = run.Watch(out[0]);
  int errStream = run.Watch(err[0]);
  run.PumpUntil([&] { return run.Closed(outStream) && run.Closed(errStream); }, seconds);
  // Both ends closed: the program has ended or is about to.
  if (run.Closed(outStream) && run.Closed(errStream)) run.WaitForEnd(10);
  run.Kill();
  close(out[0]);
  close(err[0]);
  result.out = run.Received(outStream);
  result.err = run.Received(errStream);
  int status = run.Status();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return result;
}

bool StartOnCallerLine(ProgramRun& run, ProgramLaunch launch, Pty& line, const std::string& errorFile) {
  launch.input = line.slave;
  launch.output = line.slave;
  if (!errorFile.empty()) launch.errorFile = errorFile;
  if (!run.Start(launch)) {
    ADD_FAILURE() << "the door did not start";
    return false;
  }
  line.CloseSlave();
  return true;
}

std::string TerminalModes(const std::string& terminal) {
  ProgramLaunch launch;
  launch.program = "/bin/stty";
  launch.args = {"-g", "-F", terminal};
  CapturedRun run = RunCapturingOutput(launch, 60);
  return run.status == 0 ? run.out : "";
}
