// Trust in the sysop's room, both ways: the folder's rules, a door's check of its clients and
// a client's check of each door. The door and every room client use these same routines.
//
// Owns: what makes a room folder safe to use (a real folder, not a link; owned by this user,
// root, or, for a folder shared by a group, a group this process is in; not writable by
// others), the tell of one user's own folder (shared by nobody) from a group's, why a folder
// cannot be entered (missing, permission, a group joined after this login), and the peer
// credentials checks.
// Does not own: which folder is chosen (room_folder.h) or the sockets (room_door.cpp, the
// sysop's program).
#pragma once

#include <sys/types.h>

#include <string>

namespace tocsinet {

struct RoomFolderInfo {
  uid_t owner = 0;
  gid_t group = 0;
  // A group's folder (/run/tocsinet, a TOCSINET_ROOM folder) is shared by its group; one
  // user's own fallback folder is that user's alone.
  bool shared = false;
};

// Whether the folder is named as one user's own: $XDG_RUNTIME_DIR/tocsinet (this user's) or
// /tmp/tocsinet-UID (user UID's); user, when given, is whose.
bool IsOwnRoomFolder(const std::string& folder, uid_t* user = nullptr);

// Checks the folder against the rules; info says whose it is. problem: "FOLDER: why". One
// user's own folder must be that user's (or root's, or this user's).
bool CheckRoomFolder(const std::string& folder, RoomFolderInfo& info, std::string& problem);

// Whether this process may enter the folder (to read it, or to make a socket in it when
// write); problem says why not, naming the folder's group when that is the reason.
bool MayEnterRoomFolder(const std::string& folder, bool write, std::string& problem);

// A door's check of a client on a connected socket: this process's user, root, or (in a
// shared folder) a member of the folder's group. who: the peer's user.
bool PeerMayEnter(int fd, const RoomFolderInfo& folder, std::string& who);

// A client's check of a door on a connected socket: the folder's owner, this process's user,
// root, or (in a shared folder) a member of the folder's group. why: the reason it is not.
bool DoorMayBeTrusted(int fd, const RoomFolderInfo& folder, std::string& why);

// A user's or a group's name as the system knows it, else its number.
std::string UserName(uid_t uid);
std::string GroupName(gid_t gid);

}  // namespace tocsinet
