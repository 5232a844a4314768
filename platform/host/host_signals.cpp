// Owns: the host's signal handlers and their self-pipe.
#include "platform/host/host_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

volatile std::sig_atomic_t gHangupSignal = 0;
volatile std::sig_atomic_t gTerminateSignal = 0;
volatile std::sig_atomic_t gResizeSignal = 0;

namespace {
int gWakePipe[2] = {-1, -1};

void OnSignal(int number) {
  int saved = errno;
  if (number == SIGHUP) gHangupSignal = 1;
  if (number == SIGTERM) gTerminateSignal = 1;
  if (number == SIGWINCH) gResizeSignal = 1;
  if (gWakePipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(gWakePipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}
}  // namespace

void InstallHostSignals() {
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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int SignalWakeFd() { return gWakePipe[0]; }

void DrainSignalWakeFd() {
  char buffer[64];
  while (gWakePipe[0] >= 0 && read(gWakePipe[0], buffer, sizeof buffer) > 0) {
  }
}
