// Owns: the links to the doors of the room and their reading.
#include "room/room_link.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/host_clock.h"
#include "room/room_folder.h"

namespace tocsinet {

std::unique_ptr<RoomLink> ConnectToNode(const std::string& folder, const std::string& node) {
  auto link = std::make_unique<RoomLink>();
  link->node = node;
  link->view.node = node;
  std::string path = RoomSocketPath(folder, node);
  LookAtSocketFile(path, link->socketFile);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    link->gone = true;
    return link;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    link->gone = true;
    return link;
  }
  // A Unix socket connects at once or not at all: a door that died left a socket that
  // refuses. A door whose backlog is full would hold a blocking connect until it accepts,
  // which a busy or stuck door may never do: without blocking, that is EAGAIN, and the
  // link is tried again at the next scan.
  int result;
  do {
    result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    bool refused = errno == ECONNREFUSED;
    link->waiting = errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    if (!link->waiting) CloseLink(*link);
    if (refused) RemoveStaleSocket(folder, path, link->socketFile);
    return link;
  }
  // Checked before any frame is read: a door of someone else's would draw a screen of its
  // own choosing (a password prompt) and read whatever the sysop types.
  RoomFolderInfo info;
  if (!CheckRoomFolder(folder, info, link->distrust) || !DoorMayBeTrusted(fd, info, link->distrust)) {
    close(fd);
    CloseLink(*link);
    return link;
  }
  link->fd = fd;
  return link;
}

RoomLink::~RoomLink() {
  if (fd >= 0) close(fd);
}

void CloseLink(RoomLink& link) {
  if (link.fd >= 0) close(link.fd);
  link.fd = -1;
  if (!link.gone) link.goneAtMs = HostMonotonicMs();
  link.gone = true;
}

bool ReadLink(RoomLink& link, const RoomEvents& events, std::size_t most) {
  char buffer[16384];
  std::size_t taken = 0;
  while (link.fd >= 0) {
    if (taken >= most) return true;
    std::size_t room = most - taken < sizeof buffer ? most - taken : sizeof buffer;
    ssize_t n = recv(link.fd, buffer, room, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      CloseLink(link);
      break;
    }
    taken += static_cast<std::size_t>(n);
    link.bytesRead += static_cast<uint64_t>(n);
    link.reader.Feed(buffer, static_cast<std::size_t>(n));
    while (std::optional<RoomFrame> frame = link.reader.Next()) {
      DoorState before = link.view.state;
      bool known = link.view.described;
      // The first message must be the greeting, with a version this program speaks.
      if (!ApplyRoomMessage(link.view, *frame) || !link.view.greeted) {
        CloseLink(link);
        return false;
      }
      if (!link.view.refusal.empty()) {
        // The door has no room for another watcher: asked again at the next scan.
        link.refusal = link.view.refusal;
        CloseLink(link);
        return false;
      }
      if (link.view.described) link.refusal.clear();
      if (std::optional<std::pair<int, int>> tone = DecodeTone(*frame)) {
        if (events.tone) events.tone(link, tone->first, tone->second);
      }
      if ((frame->type == RoomMessage::ShellBegan || frame->type == RoomMessage::ShellOutput ||
           frame->type == RoomMessage::ShellEnded) &&
          events.shell) {
        events.shell(link, *frame);
      }
      if (frame->type == RoomMessage::State && (before != link.view.state || !known) && events.stateChanged) {
        events.stateChanged(link, before);
      }
    }
    if (link.reader.Broken()) CloseLink(link);
  }
  return false;
}

void SendKeyToLink(RoomLink& link, uint16_t key) { SendFramesToLink(link, EncodeKey(key)); }

void SendFramesToLink(RoomLink& link, const std::string& frames) {
  if (link.fd < 0) return;
  if (link.outgoing.size() < kLinkOutgoingLimit) link.outgoing += frames;
  while (!link.outgoing.empty()) {
    ssize_t n = send(link.fd, link.outgoing.data(), link.outgoing.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      link.outgoing.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    CloseLink(link);
    return;
  }
}

RoomWatch::~RoomWatch() {
  for (auto& link : links_) CloseLink(*link);
  if (notify_ >= 0) close(notify_);
}

int RoomWatch::WatchFolder() {
  if (notify_ >= 0) return notify_;
  notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_ >= 0 && inotify_add_watch(notify_, folder_.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
    close(notify_);
    notify_ = -1;
  }
  return notify_;
}

bool RoomWatch::FolderChanged() {
  if (notify_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  while (read(notify_, buffer, sizeof buffer) > 0) changed = true;
  return changed;
}

RoomLink* RoomWatch::Find(const std::string& node) {
  for (auto& link : links_) {
    if (link->node == node) return link.get();
  }
  return nullptr;
}

void RoomWatch::Rescan() {
  std::vector<std::string> sockets = ListRoomNodes(folder_);
  if (!onlyNode_.empty()) std::erase_if(sockets, [&](const std::string& node) { return node != onlyNode_; });
  std::vector<std::string> nodes = sockets;
  // A door that ended took its socket with it: its row goes once it has been shown as
  // ended. A socket that refused and could not be removed stays as a node that is gone,
  // until the next door on the node replaces it.
  long long now = HostMonotonicMs();
  std::erase_if(links_, [&](const std::unique_ptr<RoomLink>& link) {
    if (!onlyNode_.empty() && link->node != onlyNode_) return true;
    bool present = std::find(nodes.begin(), nodes.end(), link->node) != nodes.end();
    if (present) return false;
    CloseLink(*link);
    return now - link->goneAtMs >= kGoneShownMs;
  });
  std::vector<std::unique_ptr<RoomLink>> ordered;
  for (auto& link : links_) {
    if (std::find(nodes.begin(), nodes.end(), link->node) == nodes.end()) nodes.push_back(link->node);
  }
  SortRoomNodes(nodes);
  for (const std::string& node : nodes) {
    auto existing = std::find_if(links_.begin(), links_.end(), [&](auto& link) { return link && link->node == node; });
    if (existing != links_.end()) {
      // A gone node is tried again once the next door on it has replaced the socket; not
      // before, or a door that refused this user would be asked again and again.
      // A door that was busy, or full, is asked again at every scan while its socket is there.
      RoomLink& link = **existing;
      bool present = std::find(sockets.begin(), sockets.end(), node) != sockets.end();
      SocketFile there;
      bool replaced = present && link.gone && LookAtSocketFile(RoomSocketPath(folder_, node), there) &&
                      !SameSocketFile(there, link.socketFile);
      if (present && (replaced || link.waiting || (link.gone && !link.refusal.empty()))) {
        std::string refusal = replaced ? std::string() : link.refusal;
        *existing = ConnectToNode(folder_, node);
        (*existing)->refusal = refusal;
      }
      ordered.push_back(std::move(*existing));
    } else {
      ordered.push_back(ConnectToNode(folder_, node));
    }
  }
  links_ = std::move(ordered);
}

namespace {

double ReadAllowance(const RoomLink& link, long long nowMs) {
  if (link.readAllowance < 0) return kLinkReadBurst;
  double allowance = link.readAllowance + static_cast<double>(nowMs - link.readAllowanceMs) * kLinkBytesPerSecond / 1000;
  return allowance > kLinkReadBurst ? kLinkReadBurst : allowance;
}

// Held back: read again once kLinkReadResume may be read, not for every byte the rate lets by.
bool HeldBack(const RoomLink& link, long long nowMs) {
  return link.readAllowance >= 0 && link.readAllowance < kLinkReadResume && ReadAllowance(link, nowMs) < kLinkReadResume;
}

}  // namespace

void RoomWatch::AddWaitDescriptors(std::vector<pollfd>& fds) const {
  long long now = HostMonotonicMs();
  for (const auto& link : links_) {
    if (link->fd >= 0 && !HeldBack(*link, now)) fds.push_back({link->fd, POLLIN, 0});
  }
}

bool RoomWatch::ReadAll(const RoomEvents& events) {
  bool more = false;
  long long now = HostMonotonicMs();
  for (auto& link : links_) {
    if (link->fd < 0 || HeldBack(*link, now)) continue;
    double allowance = ReadAllowance(*link, now);
    std::size_t most = allowance < static_cast<double>(kLinkBytesPerTurn) ? static_cast<std::size_t>(allowance)
                                                                           : kLinkBytesPerTurn;
    uint64_t before = link->bytesRead;
    bool waiting = ReadLink(*link, events, most);
    link->readAllowance = allowance - static_cast<double>(link->bytesRead - before);
    link->readAllowanceMs = now;
    more = (waiting && link->readAllowance >= kLinkReadResume) || more;
  }
  return more;
}

long long RoomWatch::MillisecondsToRead() const {
  long long now = HostMonotonicMs(), soonest = -1;
  for (const auto& link : links_) {
    if (link->fd < 0 || !HeldBack(*link, now)) continue;
    double missing = kLinkReadResume - ReadAllowance(*link, now);
    long long ms = static_cast<long long>(missing * 1000 / kLinkBytesPerSecond) + 1;
    if (soonest < 0 || ms < soonest) soonest = ms;
  }
  return soonest;
}

}  // namespace tocsinet
