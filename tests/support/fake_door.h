// A door of the test's own on a node's socket: a child process that accepts every client in
// turn and serves it as the test says, for the room's tests of doors that misbehave or that
// another user runs.
//
// Owns: the listening socket (bound, then listening, optionally as another user), the child
// and its end, the bytes its clients sent that the serving code passes on to the test, and
// the small socket helpers a serving routine uses. Does not own: what it sends (the test
// builds its frames) or the other user (other_user.h).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/machine.h"

// A socket listening at path with the backlog; -1 when it cannot be had.
int ListenAt(const std::string& path, int backlog);

// Sends every byte, a signal's interruption aside; false once the peer has gone.
bool SendAll(int fd, const std::string& bytes);

// A screen of blanks in the normal colour, as a door's cells.
std::array<uint8_t, tocsinet::kScreenBytes> BlankCells();

class FakeDoor {
 public:
  FakeDoor() = default;
  ~FakeDoor() { Stop(); }
  FakeDoor(const FakeDoor&) = delete;
  FakeDoor& operator=(const FakeDoor&) = delete;

  // Listens at path and serves each client with serve(client) in the child until Stop. With
  // become, the socket is bound (open to anyone, as one bound in a folder its user may write)
  // before become() runs and listens after: the peer credentials a client sees are the
  // listener's when it began to listen. False when the child could not listen.
  bool Start(const std::string& path, const std::function<void(int client)>& serve,
             const std::function<bool()>& become = {});
  // In the child, from serve: hands the test bytes a client sent.
  void PassOn(const char* bytes, std::size_t count) const;
  // Every byte passed on so far.
  const std::string& Received();
  void Stop();

 private:
  pid_t pid_ = -1;
  int passed_ = -1;     // the test's end of the pipe
  int passOn_ = -1;     // the child's end
  std::string bytes_;
};
