// Owns: choosing the room folder, the socket names in it and the nodes listed there.
#include "room/room_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tocsinet {

namespace {

constexpr const char kSystemRoom[] = "/run/tocsinet";
constexpr const char kSystemGroup[] = "tocsinet";
constexpr const char kSocketPrefix[] = "node-";
constexpr const char kSocketSuffix[] = ".sock";
// The folder's lock is held only for a few calls: waited for a second at most.

std::string Setting() {
  const char* value = std::getenv("TOCSINET_ROOM");
  return value != nullptr ? value : "";
}

// The folders a door tries when TOCSINET_ROOM is not set, best first.
std::vector<std::string> DefaultFolders() {
  std::vector<std::string> folders{kSystemRoom};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.push_back(std::string(runtime) + "/tocsinet");
  folders.push_back("/tmp/tocsinet-" + std::to_string(geteuid()));
  return folders;
}

// A user's own folder, or the package's one made as the package makes it, cannot say
// more than why access was denied; the package's made otherwise says so.
bool MayEnter(const std::string& folder, bool write, std::string& problem) {
  if (MayEnterRoomFolder(folder, write, problem)) return true;
  if (folder == kSystemRoom) {
    std::string packaged = PackagedRoomProblem(folder);
    if (!packaged.empty()) problem = packaged;
  }
  return false;
}

// Makes a folder of this user's when it is missing (0700 whatever the umask), then checks
// it; the package's folder is only ever checked. A folder the door makes is never shared: a
// group's folder is made by whoever chooses the group (the package, the sysop), since the
// user's own group may be one every user of the machine is in.
bool MakeAndCheck(const std::string& folder, RoomFolderInfo& info, std::string& problem) {
  bool own = IsOwnRoomFolder(folder);
  if (folder != kSystemRoom) {
    if (mkdir(folder.c_str(), 0700) == 0) {
      if (chmod(folder.c_str(), 0700) != 0) {
        problem = folder + ": " + std::strerror(errno);
        return false;
      }
    } else if (errno != EEXIST) {
      problem = folder + ": cannot make it: " + std::strerror(errno);
      return false;
    }
  }
  if (!CheckRoomFolder(folder, info, problem)) return false;
  // One user's folder that an earlier door made 0770 let the user's group put sockets in it.
  // Checked first: it is ours and not a link, and only its owner can rename it away.
  struct stat st {};
  if (own && info.owner == geteuid() && lstat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
      chmod(folder.c_str(), 0700) != 0) {
    problem = folder + ": cannot make it 0700: " + std::strerror(errno);
    return false;
  }
  return MayEnter(folder, true, problem);
}

bool ParseNodeFile(const std::string& name, std::string& node) {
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

bool PrepareRoomFolder(std::string& folder, RoomFolderInfo& info, std::vector<std::string>& skipped) {
  std::string setting = Setting();
  if (setting == "none") return false;
  std::vector<std::string> folders;
  if (!setting.empty()) {
    folders.push_back(setting);
  } else {
    folders = DefaultFolders();
  }
  for (const std::string& candidate : folders) {
    std::string why;
    if (MakeAndCheck(candidate, info, why)) {
      folder = candidate;
      return true;
    }
    skipped.push_back(candidate == setting ? "TOCSINET_ROOM=" + why : why);
  }
  return false;
}

bool FindRoomFolder(std::string& folder, RoomFolderInfo& info, std::string& problem) {
  std::string setting = Setting();
  std::vector<std::string> folders;
  if (!setting.empty() && setting != "none") {
    folders.push_back(setting);
  } else {
    folders = DefaultFolders();
  }
  folder.clear();
  for (const std::string& candidate : folders) {
    struct stat st {};
    if (lstat(candidate.c_str(), &st) == 0 || errno != ENOENT) {
      folder = candidate;
      break;
    }
  }
  if (folder.empty()) {
    std::string names;
    for (const std::string& candidate : folders) names += (names.empty() ? "" : ", ") + candidate;
    folder = folders.front();
    problem = (folders.size() == 1 ? "no room folder: " + names + " does not exist"
                                   : "no room folder: none of " + names + " exists") +
              " (no door has joined the room here; set TOCSINET_ROOM to the doors' folder)";
    return false;
  }
  return CheckRoomFolder(folder, info, problem) && MayEnter(folder, false, problem);
}

std::string PackagedRoomProblem(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return "";
  std::string group = GroupName(st.st_gid);
  mode_t mode = st.st_mode & 07777;
  if (st.st_uid == 0 && group == kSystemGroup && mode == 02770) return "";
  char modeText[8];
  std::snprintf(modeText, sizeof modeText, "%o", static_cast<unsigned>(mode));
  return folder + ": " + UserName(st.st_uid) + ":" + group + " " + modeText +
         ", not root:tocsinet 2770 as the package makes it (install the package again, or: chown root:tocsinet " +
         folder + " && chmod 2770 " + folder + ")";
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
  SortRoomNodes(nodes);
  return nodes;
}

void SortRoomNodes(std::vector<std::string>& nodes) {
  auto number = [](const std::string& node) {
    bool digits = std::all_of(node.begin(), node.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits && node.size() < 10 ? std::atol(node.c_str()) : -1L;
  };
  std::sort(nodes.begin(), nodes.end(), [&](const std::string& a, const std::string& b) {
    long na = number(a), nb = number(b);
    if (na != nb) return na >= 0 && (nb < 0 || na < nb);
    return a < b;
  });
}

bool LookAtSocketFile(const std::string& path, SocketFile& id) {
  id = SocketFile{};
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.changedSeconds = st.st_ctim.tv_sec;
  id.changedNanoseconds = st.st_ctim.tv_nsec;
  return true;
}

bool SameSocketFile(const SocketFile& a, const SocketFile& b) {
  return a.device == b.device && a.inode == b.inode && a.changedSeconds == b.changedSeconds &&
         a.changedNanoseconds == b.changedNanoseconds;
}

bool RemoveStaleSocket(const std::string& folder, const std::string& path, const SocketFile& dead) {
  // Looked at again under the lock a door replacing a dead socket holds too: the socket
  // removed is the dead one found, never a door's that has just taken its place (which may
  // even have been given the dead one's inode number again). A lock held by another is
  // someone dealing with this very socket: it is left to them, or to the next look.
  int lock = LockRoomFolder(folder);
  if (lock < 0) return false;
  struct stat st {};
  SocketFile now;
  bool removed = lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && LookAtSocketFile(path, now) &&
                 SameSocketFile(now, dead) && !RoomSocketAnswers(path) && unlink(path.c_str()) == 0;
  close(lock);
  return removed;
}

bool RoomSocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool alive = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  close(probe);
  return alive;
}

int LockRoomFolder(const std::string& folder) {
  // flock on the folder itself, so that no file of its own is left behind. Never waited
  // for: whoever holds it (a door, a client, or anyone who may open the folder and keeps it)
  // must not hold up the caller's door or the sysop's program.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return fd;
  close(fd);
  return -1;
}

}  // namespace tocsinet
