// Owns: opening the terminal behind standard input and output.
#include "terminal/terminal_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/descriptors.h"

namespace tocsinet {

OpenedTerminal OpenStandardTerminal() {
  OpenedTerminal t;
  if (!isatty(0) || !isatty(1) || !SameStream(0, 1)) return t;
  // An open of our own: by the terminal's name, else through /proc.
  const char* name = ttyname(0);
  for (const char* path : {name, "/proc/self/fd/0"}) {
    if (path == nullptr || t.fd >= 0) continue;
    t.fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (t.fd >= 0 && !SameStream(t.fd, 0)) {
      close(t.fd);
      t.fd = -1;
    }
    if (t.fd >= 0) t.devicePath = path;
  }
  if (t.fd < 0) {
    // Only the shared description is left: it is made non-blocking too (a blocked write to
    // a stopped terminal would hold the program and its exit up), and its flags go back
    // whenever the terminal is given back.
    t.fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    t.sharedFlags = t.fd >= 0 ? fcntl(t.fd, F_GETFL) : -1;
    if (t.sharedFlags < 0 && t.fd >= 0) {
      close(t.fd);
      t.fd = -1;
    }
  }
  const char* term = std::getenv("TERM");
  t.term = term != nullptr ? term : "";
  return t;
}

bool IsLinuxConsole(const std::string& term) { return term == "linux" || term.rfind("linux-", 0) == 0; }

void GiveBackSharedFlags(const OpenedTerminal& terminal) {
  if (terminal.fd >= 0 && terminal.sharedFlags >= 0) fcntl(terminal.fd, F_SETFL, terminal.sharedFlags);
}

void CloseOpenedTerminal(OpenedTerminal& terminal) {
  if (terminal.fd < 0) return;
  GiveBackSharedFlags(terminal);
  close(terminal.fd);
  terminal = OpenedTerminal{};
}

}  // namespace tocsinet
