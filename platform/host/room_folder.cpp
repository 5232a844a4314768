// Owns: choosing and checking the room folder, the socket names in it, and the peer check.
#include "platform/host/room_folder.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Chooses the directory in which doors and the sysop's program meet, names the node sockets inside
// it, and judges who may connect to one. PrepareRoomFolder serves the door and creates a missing
// directory, while FindRoomFolder only looks for one that exists; both start from Setting and fall
// back on DefaultFolders, so the two sides search in the same order. CheckRoomFolder yields the
// folder's group, the value PeerMayEnter compares a peer's groups with. Nothing is cached: each
// call reads the environment and the file system again.
constexpr const char kSystemRoom[] = "/run/tocsinet";
constexpr const char kSocketPrefix[] = "node-";
constexpr const char kSocketSuffix[] = ".sock";

// Unset and empty give the same result, so callers treat an empty variable as no setting.
std::string Setting() {
  const char* value = std::getenv("TOCSINET_ROOM");
  return value != nullptr ? value : "";
}

// The folders a door tries when TOCSINET_ROOM is not set, best first.
std::vector<std::string> DefaultFolders() {
  std::vector<std::string> folders{kSystemRoom};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is skipped, because it would name a different folder for each working
  // directory.
  if (runtime != nullptr && runtime[0] == '/') folders.push_back(std::string(runtime) + "/tocsinet");
  // The user id keeps the doors of different users apart in the shared /tmp.
  folders.push_back("/tmp/tocsinet-" + std::to_string(geteuid()));
  return folders;
}

// Makes the folder when it is missing (0770 whatever the umask), then checks it.
bool MakeAndCheck(const std::string& folder, std::string& problem) {
  if (mkdir(folder.c_str(), 0770) == 0) {
    // The umask can clear bits from mkdir's mode: with umask 022 the folder comes out as 0750,
    // without the group's write permission. Only a folder made here is changed; an existing one
    // keeps its mode.
    if (chmod(folder.c_str(), 0770) != 0) {
      problem = folder + ": " + std::strerror(errno);
      return false;
    }
  } else if (errno != EEXIST) {
    problem = folder + ": cannot make it: " + std::strerror(errno);
    return false;
  }
  gid_t gid;
  if (!CheckRoomFolder(folder, gid, problem)) return false;
  // CheckRoomFolder looks at owner and mode only; making a socket in the folder also takes write
  // and search permission for this process.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ParseNodeFile(const std::string& name, std::string& node) {
  // sizeof counts the terminating zero, hence the - 1: both lengths are 5. So "node-7.sock", 11
  // long, gives "7", while "node-.sock", 10 long, fails the size test below.
  const std::size_t prefix = sizeof kSocketPrefix - 1, suffix = sizeof kSocketSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kSocketPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSocketSuffix) != 0) {
    return false;
  }
  node = name.substr(prefix, name.size() - prefix - suffix);
  return IsRoomNodeName(node);
}

}  // namespace

bool IsRoomNodeName(const std::string& node) {
  if (node.empty() || node.size() > 32) return false;
  return std::all_of(node.begin(), node.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

bool CheckRoomFolder(const std::string& folder, gid_t& gid, std::string& problem) {
  struct stat st {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test.
  if (lstat(folder.c_str(), &st) != 0) {
    problem = folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    problem = folder + ": not a folder";
    return false;
  }
  // Anyone could have made a folder of this name under /tmp and wait for the door's socket
  // or the sysop's keys there.
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    problem = folder + ": owned by another user";
    return false;
  }
  if ((st.st_mode & S_IWOTH) != 0) {
    problem = folder + ": writable by others";
    return false;
  }
  gid = st.st_gid;
  return true;
}

bool PrepareRoomFolder(std::string& folder, std::string& problem) {
  std::string setting = Setting();
  // Leaves problem untouched, which lets a caller tell a room that was turned off from one that
  // failed.
  if (setting == "none") return false;
  if (!setting.empty()) {
    folder = setting;
    // A folder that was set explicitly is the only one tried; its failure does not lead on to the
    // defaults.
    if (MakeAndCheck(folder, problem)) return true;
    problem = "TOCSINET_ROOM=" + problem;
    return false;
  }
  std::vector<std::string> folders = DefaultFolders();
  std::string first;
  for (const std::string& candidate : folders) {
    std::string why;
    if (MakeAndCheck(candidate, why)) {
      folder = candidate;
      return true;
    }
    // /run/tocsinet is only there when the package made it; not being allowed to make it
    // is the everyday case for a door of a user's own.
    if (candidate != kSystemRoom && first.empty()) first = why;
  }
  problem = first.empty() ? "no room folder can be used" : first;
  return false;
}

bool FindRoomFolder(std::string& folder, std::string& problem) {
  std::string setting = Setting();
  std::vector<std::string> folders;
  // Here "none" counts as no setting, so the defaults are still searched.
  if (!setting.empty() && setting != "none") {
    folders.push_back(setting);
  } else {
    folders = DefaultFolders();
  }
  for (const std::string& candidate : folders) {
    struct stat st {};
    // A candidate that cannot be examined is passed over, but the first one found decides the
    // result, even when it is refused.
    if (stat(candidate.c_str(), &st) != 0) continue;
    folder = candidate;
    if (!S_ISDIR(st.st_mode)) {
      problem = candidate + ": not a folder";
      return false;
    }
    if ((st.st_mode & S_IWOTH) != 0) {
      problem = candidate + ": writable by others; not used";
      return false;
    }
    return true;
  }
  folder = folders.back();
  problem = "no room folder: " + folder + " does not exist (no door is in the room, or set TOCSINET_ROOM to the doors' folder)";
  return false;
}

std::string RoomSocketPath(const std::string& folder, const std::string& node) {
  return folder + "/" + kSocketPrefix + node + kSocketSuffix;
}

std::vector<std::string> ListRoomNodes(const std::string& folder) {
  std::vector<std::string> nodes;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nodes;
  while (dirent* entry = readdir(dir)) {
    std::string node;
    if (ParseNodeFile(entry->d_name, node)) nodes.push_back(node);
  }
  closedir(dir);
  // Nine digits at most fit a 32-bit long; longer or non-numeric names get -1 and sort after the
  // numbers. So "2" comes before "10", and "10" before "bbs".
  auto number = [](const std::string& node) {
    bool digits = std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits && node.size() < 10 ? std::atol(node.c_str()) : -1L;
  };
  std::sort(nodes.begin(), nodes.end(), [&](const std::string& a, const std::string& b) {
    long na = number(a), nb = number(b);
    if (na != nb) return na >= 0 && (nb < 0 || na < nb);
    // Equal numbers such as "01" and "1" still need a fixed order, so the text decides.
    return a < b;
  });
  return nodes;
}

bool PeerMayEnter(int fd, gid_t folderGroup, std::string& who) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
    who = "unknown";
    return false;
  }
  who = std::to_string(cred.uid);
  if (cred.uid == geteuid() || cred.uid == 0) return true;
  if (cred.gid == folderGroup) return true;
  // The peer's supplementary groups, as they were when it connected.
  gid_t groups[256];
  socklen_t size = sizeof groups;
  // The kernel sets size to the bytes it filled in, which bounds the loop below. A peer with more
  // than 256 groups makes the call fail and is refused.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &size) != 0) return false;
  for (std::size_t i = 0; i < size / sizeof(gid_t); ++i) {
    if (groups[i] == folderGroup) return true;
  }
  return false;
}
