// Owns: the door's listening socket in the room, its clients and what they are sent.
// Does not own: the folder's choice (room_folder.cpp) or the frames (room_protocol.cpp).
//
// The door never waits for a client: every socket is non-blocking, a client's bytes that
// the socket does not take wait in its own queue, and a client whose queue passes
// kClientQueueLimit (it has stopped reading) is dropped. A caller never feels the room.
#include "platform/host/room_door.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "platform/host/room_folder.h"
#include "platform/host/room_protocol.h"

namespace {

// At most 30 updates of the screen a second.
constexpr long long kUpdateIntervalMs = 34;
// The socket's own buffer is kept small, so a client that stops reading shows soon.
constexpr int kClientSocketBuffer = 16 * 1024;
// Keys a client has sent that the keyboard buffer has not taken yet; more wait in the socket.
constexpr std::size_t kHeldKeys = 64;
constexpr int kListenBacklog = 16;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a live door answers on the socket at path (a dead one's socket refuses).
bool SomeoneListens(const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool alive = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  close(probe);
  return alive;
}

}  // namespace

struct HostRoom::Client {
  int fd = -1;
  std::string queue;  // bytes the socket has not taken yet
  RoomFrameReader reader;
  std::deque<uint16_t> keys;
  bool closed = false;
};

HostRoom::HostRoom() { std::memset(sent_, 0, sizeof sent_); }

HostRoom::~HostRoom() { Close(); }

bool HostRoom::Present() const { return listenFd_ >= 0; }

std::string HostRoom::SocketPath() const { return path_; }

void HostRoom::Open(const std::string& node, const std::function<void(const std::string&)>& report) {
  if (listenFd_ >= 0) return;
  report_ = report;
  std::string folder, problem;
  if (!PrepareRoomFolder(folder, problem)) {
    if (!problem.empty()) report_("sysop's room: " + problem + "; the door runs without the room");
    return;
  }
  if (!IsRoomNodeName(node)) {
    report_("sysop's room: node \"" + node + "\" cannot name a socket; the door runs without the room");
    return;
  }
  gid_t gid = 0;
  if (!CheckRoomFolder(folder, gid, problem)) {
    report_("sysop's room: " + problem + "; the door runs without the room");
    return;
  }
  std::string path = RoomSocketPath(folder, node);
  // Made under a name of its own and renamed into place once it listens, so that a watcher
  // that sees node-N.sock appear can always connect (a socket bound but not yet listening
  // would refuse it, as a dead door's does).
  std::string making = folder + "/.making-" + std::to_string(getpid()) + ".sock";
  sockaddr_un address{}, makingAddress{};
  if (!FillAddress(path, address) || !FillAddress(making, makingAddress)) {
    report_("sysop's room: " + path + ": name too long; the door runs without the room");
    return;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && (!S_ISSOCK(st.st_mode) || SomeoneListens(address))) {
    report_("sysop's room: " + path + ": " +
            (S_ISSOCK(st.st_mode) ? "another door is on this node" : "not a socket") +
            "; the door runs without the room");
    return;
  }
  // What is left there is a socket whose door died without its end (SIGKILL): the rename
  // below replaces it, and this node is ours.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    report_(std::string("sysop's room: no socket: ") + std::strerror(errno));
    return;
  }
  unlink(making.c_str());
  // The socket is made 0660 from the start: no moment in which others could connect.
  mode_t oldMask = umask(0117);
  bool made = bind(fd, reinterpret_cast<const sockaddr*>(&makingAddress), sizeof makingAddress) == 0;
  umask(oldMask);
  made = made && listen(fd, kListenBacklog) == 0 && rename(making.c_str(), path.c_str()) == 0 &&
         lstat(path.c_str(), &st) == 0;
  if (!made) {
    report_("sysop's room: " + path + ": " + std::strerror(errno) + "; the door runs without the room");
    close(fd);
    unlink(making.c_str());
    return;
  }
  listenFd_ = fd;
  path_ = path;
  node_ = node;
  socketDevice_ = st.st_dev;
  socketInode_ = st.st_ino;
  folderGroup_ = gid;
  RemovePathOnFatalSignal(path_.c_str());
}

void HostRoom::Close() {
  for (auto& client : clients_) close(client->fd);
  clients_.clear();
  if (listenFd_ < 0) return;
  ForgetPathOnFatalSignal();
  close(listenFd_);
  listenFd_ = -1;
  // Only our own socket: a door that took this node after us keeps its.
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDevice_ && st.st_ino == socketInode_) {
    unlink(path_.c_str());
  }
}

std::string HostRoom::SessionFrame() const {
  return EncodeSession(startTime_, minutesLeft_, summary_.callerName, summary_.securityLevel, summary_.location);
}

void HostRoom::SetSession(const SessionSummary& summary, int64_t startTime) {
  summary_ = summary;
  startTime_ = startTime;
  Broadcast(SessionFrame());
}

void HostRoom::SetMinutesLeft(int32_t minutes) {
  if (minutes == minutesLeft_) return;
  minutesLeft_ = minutes;
  Broadcast(SessionFrame());
}

void HostRoom::SetState(DoorState state) {
  if (state == state_) return;
  state_ = state;
  Broadcast(EncodeState(state));
}

void HostRoom::PlayTone(int hertz, int ticks) { Broadcast(EncodeTone(hertz, ticks)); }

void HostRoom::Broadcast(const std::string& frame) {
  if (clients_.empty()) return;
  for (auto& client : clients_) {
    client->queue += frame;
    FlushClient(*client);
  }
  DropClosedClients();
}

void HostRoom::FlushClient(Client& client) {
  while (!client.closed && !client.queue.empty()) {
    ssize_t n = send(client.fd, client.queue.data(), client.queue.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      client.queue.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    client.closed = true;
  }
  // A client that has stopped reading is not waited for.
  if (client.queue.size() > kClientQueueLimit) client.closed = true;
}

void HostRoom::DropClosedClients() {
  for (std::size_t i = 0; i < clients_.size();) {
    if (clients_[i]->closed) {
      close(clients_[i]->fd);
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void HostRoom::AddWaitDescriptors(std::vector<pollfd>& fds) const {
  if (listenFd_ < 0) return;
  fds.push_back({listenFd_, POLLIN, 0});
  for (const auto& client : clients_) {
    short events = client->keys.size() < kHeldKeys ? POLLIN : 0;
    if (!client->queue.empty()) events |= POLLOUT;
    // A hang-up is reported whatever is asked: a client with nothing to read or write now
    // is left out, or its hang-up would wake every wait until its held keys are taken.
    if (events != 0) fds.push_back({client->fd, events, 0});
  }
}

long long HostRoom::MillisecondsToUpdate(long long nowMs) const {
  if (clients_.empty() || !screenDirty_) return -1;
  long long due = lastUpdateMs_ + kUpdateIntervalMs - nowMs;
  return due < 0 ? 0 : due;
}

std::vector<std::unique_ptr<HostRoom::Client>> HostRoom::Accept() {
  std::vector<std::unique_ptr<Client>> arrived;
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return arrived;
    }
    std::string who;
    if (!PeerMayEnter(fd, folderGroup_, who)) {
      close(fd);
      report_("sysop's room: refused a client of user " + who + " (not this door's user, root or the room's group)");
      continue;
    }
    int buffer = kClientSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    arrived.push_back(std::move(client));
  }
}

void HostRoom::SendUpdate(const uint8_t* cells, int cursorRow, int cursorColumn) {
  lastUpdateMs_ = HostMonotonicMs();
  screenDirty_ = false;
  if (!sentValid_) return;
  bool cursorMoved = cursorRow != sentCursorRow_ || cursorColumn != sentCursorColumn_;
  std::string frame = EncodeCells(sent_, cells, cursorRow, cursorColumn, cursorMoved);
  std::memcpy(sent_, cells, sizeof sent_);
  sentCursorRow_ = cursorRow;
  sentCursorColumn_ = cursorColumn;
  if (!frame.empty()) Broadcast(frame);
}

void HostRoom::Serve(const uint8_t* cells, int cursorRow, int cursorColumn,
                     const std::function<bool(uint16_t)>& takeKey, bool mayAccept) {
  if (listenFd_ < 0 || (clients_.empty() && !mayAccept)) return;
  std::vector<std::unique_ptr<Client>> arrived;
  if (mayAccept) arrived = Accept();
  if (!arrived.empty()) {
    // The watchers there already catch up first, so every client starts from the same
    // screen and the next change is one frame for all.
    SendUpdate(cells, cursorRow, cursorColumn);
    std::memcpy(sent_, cells, sizeof sent_);
    sentCursorRow_ = cursorRow;
    sentCursorColumn_ = cursorColumn;
    sentValid_ = true;
    std::string greeting = EncodeHello(node_) + SessionFrame() + EncodeState(state_) +
                           EncodeScreen(cells, cursorRow, cursorColumn);
    for (auto& client : arrived) {
      client->queue = greeting;
      FlushClient(*client);
      clients_.push_back(std::move(client));
    }
  }
  for (auto& client : clients_) {
    // Keys: read while fewer than kHeldKeys wait, and hand them on in order.
    char buffer[512];
    while (!client->closed && client->keys.size() < kHeldKeys) {
      ssize_t n = recv(client->fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        client->closed = true;
        break;
      }
      client->reader.Feed(buffer, static_cast<std::size_t>(n));
      while (std::optional<RoomFrame> frame = client->reader.Next()) {
        std::optional<uint16_t> key = DecodeKey(*frame);
        // A client sends keys and nothing else.
        if (!key) {
          client->closed = true;
          break;
        }
        client->keys.push_back(*key);
      }
      if (client->reader.Broken()) client->closed = true;
    }
    while (!client->closed && !client->keys.empty() && takeKey(client->keys.front())) client->keys.pop_front();
    FlushClient(*client);
  }
  DropClosedClients();
  ServeScreen(cells, cursorRow, cursorColumn);
}

void HostRoom::SendLastPicture(const uint8_t* cells, int cursorRow, int cursorColumn) {
  if (!clients_.empty()) SendUpdate(cells, cursorRow, cursorColumn);
}

void HostRoom::ServeScreen(const uint8_t* cells, int cursorRow, int cursorColumn) {
  // The kit redraws what it already shows (the cursor put back, the status line) on its
  // own: only a real change makes an update due, so a watched door at rest stays asleep.
  screenDirty_ = !sentValid_ || cursorRow != sentCursorRow_ || cursorColumn != sentCursorColumn_ ||
                 std::memcmp(cells, sent_, sizeof sent_) != 0;
  if (MillisecondsToUpdate(HostMonotonicMs()) == 0) SendUpdate(cells, cursorRow, cursorColumn);
}
