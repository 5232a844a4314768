// Owns: one program's peak memory, for the benchmark table: runs it as a child, passes a
// SIGTERM on to it, and writes the child's maximum resident set in KiB (from wait4) to a file.
// Does not own: the table (run-all).
//
// Why a launcher: Linux counts the memory a process had before its exec into the figure, so
// a child forked from the measuring script would carry the script's whole interpreter. A
// fork of this small program carries next to nothing, and the same for every program measured.
//
// Usage: max_rss REPORT-FILE PROGRAM [ARGUMENT...]   (exits with the child's status)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

volatile sig_atomic_t gChild = 0;

void PassOn(int signal) {
  if (gChild > 0) kill(gChild, signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: max_rss REPORT-FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  struct sigaction passOn {};
  passOn.sa_handler = PassOn;
  sigaction(SIGTERM, &passOn, nullptr);
  sigaction(SIGHUP, &passOn, nullptr);
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  gChild = child;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  if (FILE* report = std::fopen(argv[1], "w")) {
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
