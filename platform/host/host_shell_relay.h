// The sysop's shell relayed to a room client: a pseudo-terminal of its own, its output to the
// client whose Alt-J started it, that client's keys and window size to it.
//
// Owns: the pseudo-terminal (made, sized as the client's window, closed), moving the
// shell's output to the client as the client's queue allows (the shell is held back, never
// the door), the client's typed bytes and keys to the shell, and seeing the client go.
// Does not own: the child itself (host_child.cpp), the client's socket and frames
// (room/room_door.cpp).
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tocsinet {

class HostRoom;

class ShellRelay {
 public:
  explicit ShellRelay(HostRoom& room) : room_(room) {}
  ~ShellRelay() { Close(); }
  ShellRelay(const ShellRelay&) = delete;
  ShellRelay& operator=(const ShellRelay&) = delete;

  // Makes the pseudo-terminal for the room client clientId and tells that client the shell
  // is its own; false (nothing made) when the client has gone or no pseudo-terminal can be had.
  bool Open(int clientId);
  // The side the child runs on, and the terminal type to give it (the client's, else a
  // common one).
  int ChildTerminal() const { return child_; }
  const std::string& Term() const { return term_; }
  // The child has its own open of its terminal: the door's copy goes, so that the shell's
  // end (every holder of it closed) is seen as the end of its output.
  void ChildStarted();

  void AddWaitDescriptors(std::vector<pollfd>& fds) const;
  // Moves what is waiting either way without waiting. False once the client has gone: the
  // shell's terminal is hung up, and the child is to be told.
  bool Serve();
  // A PC key from the shell's client (typed before it knew the shell was its own), as the
  // bytes a terminal sends for it.
  void TypeKey(uint16_t key);
  // The shell has ended: what it wrote last goes to the client, then the end.
  void Close();

  // The bytes a terminal sends for a PC key (empty when it has none).
  static std::string KeyBytes(uint16_t key);

 private:
  void Resize();
  void WriteInput();

  HostRoom& room_;
  int clientId_ = 0;
  int master_ = -1;
  int child_ = -1;
  std::string term_;
  std::string input_;  // typed bytes the shell's terminal has not taken yet
  bool clientGone_ = false;
};

}  // namespace tocsinet
