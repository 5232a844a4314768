// Questions about the descriptors the door inherits from the BBS.
//
// Owns: whether a descriptor number names a connected socket (the caller's handle a
// DOOR32.SYS drop file passes).
// Does not own: using the socket as the caller's line (platform/host/host_line).
#pragma once

// True when fd is open, is a socket and has a peer; false for every other descriptor,
// a listening or unconnected socket, and a number that is not open at all.
bool IsConnectedSocket(int fd);
