// Owns: the connected-socket test on inherited descriptors.
#include "platform/descriptors.h"

#include <sys/socket.h>
#include <sys/stat.h>

bool IsConnectedSocket(int fd) {
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  // A listening or never-connected socket has no peer, and cannot carry a caller.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}
