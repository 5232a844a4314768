// Questions about descriptors: the ones the door inherits from the BBS, and whether two
// descriptors reach the same stream.
//
// Owns: which descriptors the door was started with (those not marked close-on-exec, as
// every descriptor the kit opens is), whether a descriptor number names a connected socket
// the door inherited (the caller's handle a DOOR32.SYS drop file or TOCSINET_LINE passes),
// and the one test of "the same stream" (pipe, socket, file or terminal device) the host
// uses.
// Does not own: using the socket as the caller's line (platform/host/host_line).
#pragma once

#include <sys/types.h>

namespace tocsinet {

// From now on only a descriptor without the close-on-exec mark counts as inherited. The
// host machine calls it first thing; until it is called every open descriptor counts (as in
// the tests, whose sockets are their own).
void NoteInheritedDescriptors();

// True when fd is open, was inherited, is a socket and has a peer; false for every other
// descriptor, a listening or unconnected socket, and a number that is not open at all.
bool IsConnectedSocket(int fd);

// What an open descriptor reaches, kept so that it can be compared after the descriptor
// itself has gone: the same file, pipe or socket, or the same terminal device under any
// name (a /proc link, a second device node, /dev/tty for the controlling terminal).
struct StreamIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool isCharDevice = false;
  dev_t rdev = 0;
};

StreamIdentity IdentifyStream(int fd);
bool SameStream(const StreamIdentity& a, const StreamIdentity& b);
bool SameStream(int a, int b);
// Whether fd reaches the terminal that controls the process (whose resizes send SIGWINCH).
bool IsControllingTerminal(int fd);

}  // namespace tocsinet
