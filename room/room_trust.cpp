// Owns: the room folder's rules and both peer checks.
//
// A folder under /tmp can be made by anyone, under any name, before the door or the sysop
// comes: whoever owns a room folder can put a socket of their own in it, and a client
// that connects there would type the sysop's keys (a password, say) into it. So each side
// looks at who owns the folder and who is on the other end of each socket.
#include "room/room_trust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tocsinet {

namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether this process is in the group now (its groups as they were at its login).
bool InMyGroups(gid_t gid) {
  if (getegid() == gid) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// Whether the group database lists this user in the group (perhaps only since its login).
bool ListedInGroup(gid_t gid) {
  passwd* user = getpwuid(geteuid());
  if (user == nullptr) return false;
  if (user->pw_gid == gid) return true;
  std::string name = user->pw_name;
  group* entry = getgrgid(gid);
  if (entry == nullptr || entry->gr_mem == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (name == *member) return true;
  }
  return false;
}

// Whether the folder holding this one lets anyone make a folder in it (as /tmp does).
bool InWorldWritableFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return stat(parent.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) != 0;
}

struct PeerCredentials {
  bool known = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

PeerCredentials CredentialsOf(int fd) {
  PeerCredentials peer;
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return peer;
  peer.known = true;
  peer.uid = cred.uid;
  peer.gid = cred.gid;
  return peer;
}

// The peer's groups as they were when its end of the socket was made.
bool PeerInGroup(int fd, const PeerCredentials& peer, gid_t gid) {
  if (peer.gid == gid) return true;
  gid_t groups[256];
  socklen_t size = sizeof groups;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &size) != 0) return false;
  for (std::size_t i = 0; i < size / sizeof(gid_t); ++i) {
    if (groups[i] == gid) return true;
  }
  return false;
}

// Why this process is not in the folder's group, and what to do about it.
std::string NotInGroup(gid_t gid) {
  std::string user = UserName(geteuid()), groupName = GroupName(gid);
  // Group membership is read once, at login: a user added to the group since then is in
  // the group database but not yet in this process's groups.
  if (ListedInGroup(gid)) {
    return user + " joined its group " + groupName + " after this login (log in again, or run: newgrp " + groupName +
           ")";
  }
  // Nobody should join root's group to enter a room.
  if (gid == 0) return user + " is not in its group " + groupName;
  return user + " is not in its group " + groupName + " (adduser " + user + " " + groupName + ", then log in again)";
}

std::string UserText(uid_t uid) {
  std::string name = UserName(uid);
  return name == std::to_string(uid) ? "user " + name : "user " + name + " (" + std::to_string(uid) + ")";
}

}  // namespace

std::string UserName(uid_t uid) {
  passwd* user = getpwuid(uid);
  return user != nullptr && user->pw_name != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group* entry = getgrgid(gid);
  return entry != nullptr && entry->gr_name != nullptr ? entry->gr_name : std::to_string(gid);
}

bool IsOwnRoomFolder(const std::string& folder, uid_t* user) {
  const std::string tmp = "/tmp/tocsinet-";
  std::string digits = folder.compare(0, tmp.size(), tmp) == 0 ? folder.substr(tmp.size()) : "";
  if (AllDigits(digits) && digits.size() < 10) {
    if (user != nullptr) *user = static_cast<uid_t>(std::strtoul(digits.c_str(), nullptr, 10));
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/' || folder != std::string(runtime) + "/tocsinet") return false;
  if (user != nullptr) *user = geteuid();
  return true;
}

bool CheckRoomFolder(const std::string& folder, RoomFolderInfo& info, std::string& problem) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    problem = folder + ": " + (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    problem = folder + ": a link, not a folder";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    problem = folder + ": not a folder";
    return false;
  }
  if ((st.st_mode & S_IWOTH) != 0) {
    problem = folder + ": writable by others";
    return false;
  }
  uid_t named = geteuid();
  bool shared = !IsOwnRoomFolder(folder, &named);
  // Another user's own folder (the BBS's user's /tmp/tocsinet-UID, read by the sysop) is
  // that user's when that user owns it.
  bool owned = st.st_uid == geteuid() || st.st_uid == 0 || (shared ? InMyGroups(st.st_gid) : st.st_uid == named);
  if (!owned) {
    problem = folder + ": owned by " + UserText(st.st_uid) +
              (shared ? ", and " + NotInGroup(st.st_gid)
                      : ": one user's own room folder must be that user's (" + UserName(named) + ")");
    return false;
  }
  // Trusted through its group alone, it must also be where not just anyone could have made
  // it: a member of a group as wide as "users" could plant one in /tmp and join it.
  if (shared && st.st_uid != geteuid() && st.st_uid != 0 && InWorldWritableFolder(folder)) {
    problem = folder + ": owned by " + UserText(st.st_uid) + " in a folder anyone may write";
    return false;
  }
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.shared = shared;
  return true;
}

bool MayEnterRoomFolder(const std::string& folder, bool write, std::string& problem) {
  if (access(folder.c_str(), (write ? W_OK : R_OK) | X_OK) == 0) return true;
  int error = errno;
  struct stat st {};
  if (error != EACCES || stat(folder.c_str(), &st) != 0 || InMyGroups(st.st_gid)) {
    problem = folder + ": " + std::strerror(error);
    return false;
  }
  if ((st.st_mode & 070) == 0) {
    problem = folder + ": permission denied: it is " + UserName(st.st_uid) + "'s alone (mode 0" +
              std::to_string((st.st_mode >> 6) & 7) + "00), shared with no group";
    return false;
  }
  problem = folder + ": permission denied: " + NotInGroup(st.st_gid);
  return false;
}

bool PeerMayEnter(int fd, const RoomFolderInfo& folder, std::string& who) {
  PeerCredentials peer = CredentialsOf(fd);
  if (!peer.known) {
    who = "unknown";
    return false;
  }
  who = std::to_string(peer.uid);
  if (peer.uid == geteuid() || peer.uid == 0) return true;
  return folder.shared && PeerInGroup(fd, peer, folder.group);
}

bool DoorMayBeTrusted(int fd, const RoomFolderInfo& folder, std::string& why) {
  PeerCredentials peer = CredentialsOf(fd);
  if (!peer.known) {
    why = std::string("its peer's credentials cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (peer.uid == folder.owner || peer.uid == geteuid() || peer.uid == 0) return true;
  if (folder.shared && PeerInGroup(fd, peer, folder.group)) return true;
  why = "its door is " + UserText(peer.uid) +
        (folder.shared ? ", neither the folder's owner " + UserName(folder.owner) + " nor a member of its group " +
                             GroupName(folder.group)
                       : ", not the folder's owner " + UserName(folder.owner)) +
        ": not trusted, and sent no key";
  return false;
}

}  // namespace tocsinet
