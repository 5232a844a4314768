// Where the sysop's room is, and who may enter it.
//
// Owns: TOCSINET_ROOM and the default folders (/run/tocsinet, $XDG_RUNTIME_DIR/tocsinet,
// /tmp/tocsinet-UID), the checks that make a folder safe to use (a real folder, owned by
// this user or root, not writable by others), a node's socket name in it, and the peer
// check (this user, root, or a member of the folder's group).
// Does not own: the sockets themselves (room_door.cpp, the sysop's program).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The room folder a door listens in, made (0770) when it is missing. False, with the
// reason in problem, when none can be used; TOCSINET_ROOM=none is no room and no problem.
bool PrepareRoomFolder(std::string& folder, std::string& problem);
// The room folder the sysop's program looks in: TOCSINET_ROOM, else the first default
// that exists. False, with the reason, when that folder does not exist or is unsafe.
bool FindRoomFolder(std::string& folder, std::string& problem);

// A folder is usable when it is a real folder (not a link), owned by this user or root, and
// not writable by others; gid is its group.
bool CheckRoomFolder(const std::string& folder, gid_t& gid, std::string& problem);

std::string RoomSocketPath(const std::string& folder, const std::string& node);
// The nodes with a socket in the folder, in order of their numbers (then names).
std::vector<std::string> ListRoomNodes(const std::string& folder);

// Whether the peer of a connected Unix socket may enter a room whose folder has group gid:
// this process's user, root, or a member of that group. who: the peer's user id as text.
bool PeerMayEnter(int fd, gid_t folderGroup, std::string& who);

// A node's name as it may appear in a socket's name: digits, letters, '-' and '_' only.
bool IsRoomNodeName(const std::string& node);
