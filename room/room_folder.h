// Where the sysop's room is.
//
// Owns: TOCSINET_ROOM and the default folders (/run/tocsinet, $XDG_RUNTIME_DIR/tocsinet,
// /tmp/tocsinet-UID), which one a door joins and which one a client reads, a node's socket
// name in it, and the nodes listed there.
// Does not own: the folder's rules and the peer checks (room_trust.h), the sockets
// themselves (room_door.cpp, the sysop's program).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "room/room_trust.h"

namespace tocsinet {

// The room folder a door listens in: TOCSINET_ROOM (made 0700 when missing), else
// /run/tocsinet when usable (never made here: the package makes it), else the user's own
// $XDG_RUNTIME_DIR/tocsinet or /tmp/tocsinet-UID (made, or kept, 0700). False when none can
// be used; skipped then holds each folder tried and why not (empty for TOCSINET_ROOM=none:
// no room and no problem). On success skipped holds the folders passed over before it.
bool PrepareRoomFolder(std::string& folder, RoomFolderInfo& info, std::vector<std::string>& skipped);
// The room folder a client reads: TOCSINET_ROOM, else the first default that exists. False,
// with the reason (the folder named in it), when it is missing, unsafe or cannot be read.
bool FindRoomFolder(std::string& folder, RoomFolderInfo& info, std::string& problem);

// Why the package's folder keeps its users out when it is not as the package makes it
// (root:tocsinet 2770): empty when it is, or is not there.
std::string PackagedRoomProblem(const std::string& folder);

std::string RoomSocketPath(const std::string& folder, const std::string& node);
// The nodes with a socket in the folder, in order of their numbers (then names).
std::vector<std::string> ListRoomNodes(const std::string& folder);
void SortRoomNodes(std::vector<std::string>& nodes);

// Which socket file a name held when it was looked at. The inode number alone does not tell
// a door's socket from the one it replaced: a file system gives a freed number out again,
// and ext4 does so at once. The change time, which a link or an unlink moves, does.
struct SocketFile {
  dev_t device = 0;
  ino_t inode = 0;
  long long changedSeconds = 0;
  long changedNanoseconds = 0;
};
// False (and id left empty) when nothing is at path.
bool LookAtSocketFile(const std::string& path, SocketFile& id);
bool SameSocketFile(const SocketFile& a, const SocketFile& b);

// Removes the socket at path in folder when it is still the one found dead (its connection
// refused); false when it was replaced meanwhile or this user may not.
bool RemoveStaleSocket(const std::string& folder, const std::string& path, const SocketFile& dead);

// Whether a door listens on the socket at path (a dead door's refuses; a full backlog is a
// door that listens).
bool RoomSocketAnswers(const std::string& path);
// The folder locked for the few calls that take a dead door's socket away: a door replacing
// it and a client removing it take turns, so neither removes a live door's socket that has
// just taken the dead one's place. A descriptor to close to unlock, or -1 when the lock
// cannot be had now (it is never waited for: a caller that needs it tries again later).
int LockRoomFolder(const std::string& folder);

// A node's name as it may appear in a socket's name: digits, letters, '-' and '_' only.
bool IsRoomNodeName(const std::string& node);

}  // namespace tocsinet
