// Owns: running the command interpreter on the host.
#include "platform/host/host_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/host_console.h"
#include "platform/host/host_line.h"

int RunHostCommand(const std::string& commandLine, HostConsole& console, HostLine& line) {
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter == nullptr || *interpreter == '\0') interpreter = std::getenv("SHELL");
  if (interpreter == nullptr || *interpreter == '\0') interpreter = "/bin/sh";
  console.SuspendForChild();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int terminal = console.InputFd() >= 0 ? console.InputFd() : null;
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    if (commandLine.empty()) {
      execl(interpreter, interpreter, static_cast<char*>(nullptr));
    } else {
      execl(interpreter, interpreter, "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = -1;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0) {
    }
  }
  console.ResumeAfterChild();
  (void)line;
  if (pid < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
