// Owns: the door's listening socket in the room, its clients and what they are sent.
// Does not own: the folder's choice (room_folder.cpp) or the frames (room_protocol.cpp).
//
// The door never waits for a client: every socket is non-blocking, a client's bytes that
// the socket does not take wait in its own queue, and a client whose queue passes
// kClientQueueLimit (it has stopped reading) is dropped. A caller never feels the room:
// the watchers are few (kMostClients; one more is told why it is refused), their keys reach
// the keyboard at a bounded rate, and a door out of descriptors stops accepting for a
// moment instead of finding its listener ready again at once.
#include "room/room_door.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/host/host_machine.h"
#include "platform/host/host_shell_relay.h"
#include "platform/host/host_signals.h"
#include "room/room_folder.h"
#include "room/room_protocol.h"

namespace tocsinet {

namespace {

// At most 30 updates of the screen a second.
constexpr long long kUpdateIntervalMs = 34;
// The socket's own buffer is kept small, so a client that stops reading shows soon.
constexpr int kClientSocketBuffer = 16 * 1024;
// Keys a client has sent that the keyboard buffer has not taken yet; more wait in the socket.
constexpr std::size_t kHeldKeys = 64;
// What one turn reads from a client at most, whatever it sends (frames of a later version
// are passed over, and must not keep the door reading).
constexpr std::size_t kClientBytesPerTurn = 4096;
constexpr int kListenBacklog = 16;
// New clients taken in one turn; more wait in the backlog for the next.
constexpr int kMostAcceptsPerTurn = 16;
// A door out of descriptors (or memory) does not look at its listener for this long.
constexpr long long kAcceptPauseMs = 1000;
// Keys from all the watchers together: a burst (a pasted line) goes at once, then this many
// a second, so that a client sending keys as fast as it can never has the door to itself.
constexpr double kKeysPerSecond = 100;
// A dead door's socket to replace while another holds the folder's lock: looked at again
// this often from the door's loop, this many times, before the door runs without the room.
constexpr long long kPlacingRetryMs = 10;
constexpr int kPlacingTries = 100;
constexpr double kKeyBurst = 64;
// Bytes typed for the shell held for it at most; more wait in the socket.
constexpr std::size_t kHeldShellInput = 4096;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class Placing { Placed, Taken, NotASocket, LockBusy, Failed };

// Puts the listening socket bound at making in place at path. link(2) never replaces what is
// there, so of two doors starting on one node one gets the name and the other finds it taken
// by a door that listens. Only a dead door's socket (one that refuses) is replaced, under the
// folder's lock; when another holds the lock now, LockBusy, and the door tries again later.
Placing PlaceSocket(const std::string& folder, const std::string& making, const std::string& path, int& error) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (link(making.c_str(), path.c_str()) == 0) return Placing::Placed;
    if (errno != EEXIST) {
      error = errno;
      return Placing::Failed;
    }
    struct stat held {};
    if (lstat(path.c_str(), &held) != 0) continue;  // gone meanwhile: try again
    if (!S_ISSOCK(held.st_mode)) return Placing::NotASocket;
    if (RoomSocketAnswers(path)) return Placing::Taken;
    int lock = LockRoomFolder(folder);
    if (lock < 0) {
      error = EWOULDBLOCK;
      return Placing::LockBusy;
    }
    // Still the same dead socket: another door may have replaced it before the lock was ours.
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0 && SameFile(now, held) && !RoomSocketAnswers(path)) unlink(path.c_str());
    bool placed = link(making.c_str(), path.c_str()) == 0;
    close(lock);
    if (placed) return Placing::Placed;
  }
  error = EAGAIN;
  return Placing::Failed;
}

}  // namespace

struct HostRoom::Client {
  int id = 0;
  int fd = -1;
  RoomWindow window;
  bool windowChanged = false;
  std::string shellInput;  // typed for the shell and not yet taken by it
  std::string queue;  // bytes the socket has not taken yet
  RoomFrameReader reader;
  std::deque<uint16_t> keys;
  bool closed = false;
};

namespace {

// A client that is not served, told why before its socket closes.
void Refuse(int fd, const std::string& node, const std::string& reason) {
  std::string frames = EncodeHello(node) + EncodeRefused(reason);
  ssize_t ignored = send(fd, frames.data(), frames.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
  close(fd);
}

}  // namespace

HostRoom::HostRoom() = default;

HostRoom::~HostRoom() { Close(); }

bool HostRoom::Present() const { return listenFd_ >= 0; }

std::string HostRoom::SocketPath() const { return listenFd_ >= 0 ? path_ : std::string(); }

void HostRoom::Open(const std::string& node, const std::function<void(const std::string&)>& report,
                    const std::function<void(const std::string&)>& note) {
  if (listenFd_ >= 0 || placingFd_ >= 0) return;
  report_ = report;
  std::string folder;
  RoomFolderInfo info;
  std::vector<std::string> skipped;
  bool found = PrepareRoomFolder(folder, info, skipped);
  if (!found) {
    if (skipped.empty()) return;  // TOCSINET_ROOM=none
    std::string whys;
    for (const std::string& why : skipped) whys += why + "; ";
    report_("sysop's room: no room folder can be used: " + whys + "the door runs without the room");
    return;
  }
  for (const std::string& why : skipped) note("sysop's room: skipped " + why);
  if (!IsRoomNodeName(node)) {
    report_("sysop's room: node \"" + node + "\" cannot name a socket; the door runs without the room");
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
  made = made && listen(fd, kListenBacklog) == 0;
  int error = errno;
  // What may be there already is a live door's socket (this node is taken) or one whose door
  // died without its end (SIGKILL), which is replaced.
  if (!made) {
    report_(std::string("sysop's room: ") + path + ": " + std::strerror(error) + "; the door runs without the room");
    close(fd);
    unlink(making.c_str());
    return;
  }
  placingFd_ = fd;
  making_ = making;
  placingFolder_ = folder;
  path_ = path;
  node_ = node;
  folder_ = info;
  note_ = note;
  placingTriesLeft_ = kPlacingTries;
  RemovePathOnFatalSignal(making_.c_str());
  TryPlacing();
}

// The door never waits for the folder's lock: while another holds it, the loop brings the
// door back here a little later (MillisecondsToUpdate, Serve), and the caller's session goes
// on meanwhile.
void HostRoom::TryPlacing() {
  if (placingFd_ < 0) return;
  int error = 0;
  Placing placing = PlaceSocket(placingFolder_, making_, path_, error);
  if (placing == Placing::LockBusy && --placingTriesLeft_ > 0) {
    placingDueMs_ = HostMonotonicMs() + kPlacingRetryMs;
    return;
  }
  const int fd = std::exchange(placingFd_, -1);
  unlink(making_.c_str());
  ForgetPathOnFatalSignal();
  struct stat st {};
  if (placing == Placing::Placed && lstat(path_.c_str(), &st) != 0) {
    error = errno;
    placing = Placing::Failed;
  }
  if (placing != Placing::Placed) {
    report_("sysop's room: " + path_ + ": " +
            (placing == Placing::Taken        ? "another door is on this node"
             : placing == Placing::NotASocket ? "not a socket"
             : placing == Placing::LockBusy   ? "a dead door's socket, and the folder's lock kept by another"
                                              : std::strerror(error)) +
            "; the door runs without the room");
    close(fd);
    path_.clear();
    return;
  }
  listenFd_ = fd;
  socketDevice_ = st.st_dev;
  socketInode_ = st.st_ino;
  RemovePathOnFatalSignal(path_.c_str());
  note_("sysop's room: joined " + placingFolder_ + " as " + path_.substr(placingFolder_.size() + 1));
}

void HostRoom::Close() {
  if (placingFd_ >= 0) {
    close(std::exchange(placingFd_, -1));
    unlink(making_.c_str());
    ForgetPathOnFatalSignal();
  }
  for (auto& client : clients_) close(client->fd);
  clients_.clear();
  if (listenFd_ < 0) return;
  ForgetPathOnFatalSignal();
  // Only our own socket: a door that took this node after us keeps its. It goes while the
  // door still listens, so that no door starting on this node meanwhile finds it dead and
  // replaces it just before it goes.
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDevice_ && st.st_ino == socketInode_) {
    unlink(path_.c_str());
  }
  close(listenFd_);
  listenFd_ = -1;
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

void HostRoom::SetState(DoorState state, const std::string& ownName) {
  const std::string name = state == DoorState::Own ? ownName : std::string();
  if (state == state_ && name == ownState_) return;
  state_ = state;
  ownState_ = name;
  Broadcast(EncodeState(state_, ownState_));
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

bool HostRoom::TakeKeyAllowance() {
  long long now = HostMonotonicMs();
  keyAllowance_ = KeyAllowance(now);
  keyAllowanceMs_ = now;
  return keyAllowance_ >= 1;
}

void HostRoom::SpendKeyAllowance() { keyAllowance_ -= 1; }

void HostRoom::DropClosedClients() {
  for (std::size_t i = 0; i < clients_.size();) {
    if (clients_[i]->closed) {
      fullTold_ = false;
      close(clients_[i]->fd);
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void HostRoom::AddWaitDescriptors(std::vector<pollfd>& fds) const {
  if (listenFd_ < 0) return;
  // Always first (the host takes the first descriptor's answer as the listener's); while
  // accepting is paused it is asked for nothing, so a full backlog does not wake every wait.
  fds.push_back({listenFd_, static_cast<short>(AcceptPaused(HostMonotonicMs()) ? 0 : POLLIN), 0});
  for (const auto& client : clients_) {
    short events = client->keys.size() < kHeldKeys && client->shellInput.size() < kHeldShellInput ? POLLIN : 0;
    if (!client->queue.empty()) events |= POLLOUT;
    // A hang-up is reported whatever is asked: a client with nothing to read or write now
    // is left out, or its hang-up would wake every wait until its held keys are taken.
    if (events != 0) fds.push_back({client->fd, events, 0});
  }
}

bool HostRoom::AcceptPaused(long long nowMs) const { return acceptPaused_ && nowMs < acceptResumeMs_; }

long long HostRoom::MillisecondsToUpdate(long long nowMs) const {
  long long soonest = -1;
  auto consider = [&soonest](long long due) {
    if (due < 0) due = 0;
    if (soonest < 0 || due < soonest) soonest = due;
  };
  if (!clients_.empty() && screenDirty_) consider(lastUpdateMs_ + kUpdateIntervalMs - nowMs);
  if (acceptPaused_) consider(acceptResumeMs_ - nowMs);
  if (placingFd_ >= 0) consider(placingDueMs_ - nowMs);
  // Keys held back by their rate: the wait ends when the next may go.
  bool keysHeld = false;
  for (const auto& client : clients_) keysHeld = keysHeld || !client->keys.empty();
  if (keysHeld && KeyAllowance(nowMs) < 1) {
    consider(static_cast<long long>((1 - KeyAllowance(nowMs)) * 1000 / kKeysPerSecond) + 1);
  }
  return soonest;
}

double HostRoom::KeyAllowance(long long nowMs) const {
  double allowance = keyAllowance_ + static_cast<double>(nowMs - keyAllowanceMs_) * kKeysPerSecond / 1000;
  return allowance > kKeyBurst ? kKeyBurst : allowance;
}

std::vector<std::unique_ptr<HostRoom::Client>> HostRoom::Accept() {
  std::vector<std::unique_ptr<Client>> arrived;
  long long now = HostMonotonicMs();
  if (AcceptPaused(now)) return arrived;
  acceptPaused_ = false;
  for (int taken = 0; taken < kMostAcceptsPerTurn; ++taken) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The client stays in the backlog, so the listener is ready again at once: looked at
        // again only after a pause, and said once until a client gets in again.
        acceptPaused_ = true;
        acceptResumeMs_ = now + kAcceptPauseMs;
        if (!acceptTroubleTold_) {
          report_(std::string("sysop's room: cannot take a watcher now (") + std::strerror(errno) +
                  "); trying again in a moment");
          acceptTroubleTold_ = true;
        }
      }
      return arrived;
    }
    acceptTroubleTold_ = false;
    std::string who;
    if (!PeerMayEnter(fd, folder_, who)) {
      close(fd);
      report_("sysop's room: refused a client of user " + who + " (not this door's user, root or the room's group)");
      continue;
    }
    if (clients_.size() + arrived.size() >= kMostClients) {
      std::string reason = "the door has " + std::to_string(kMostClients) + " watchers already";
      if (!fullTold_) report_("sysop's room: refused a watcher: " + reason);
      fullTold_ = true;
      Refuse(fd, node_, reason);
      continue;
    }
    int buffer = kClientSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->id = nextClientId_++;
    arrived.push_back(std::move(client));
  }
  return arrived;
}

void HostRoom::SendUpdate(const uint8_t* cells, int cursorRow, int cursorColumn) {
  lastUpdateMs_ = HostMonotonicMs();
  screenDirty_ = false;
  if (!sentValid_) return;
  bool cursorMoved = cursorRow != sentCursorRow_ || cursorColumn != sentCursorColumn_;
  std::string frame = EncodeCells(sent_.data(), cells, cursorRow, cursorColumn, cursorMoved);
  std::memcpy(sent_.data(), cells, kScreenBytes);
  sentCursorRow_ = cursorRow;
  sentCursorColumn_ = cursorColumn;
  if (!frame.empty()) Broadcast(frame);
}

void HostRoom::Serve(const uint8_t* cells, int cursorRow, int cursorColumn,
                     const std::function<bool(uint16_t, int)>& takeKey, bool mayAccept) {
  if (placingFd_ >= 0 && HostMonotonicMs() >= placingDueMs_) TryPlacing();
  if (listenFd_ < 0 || (clients_.empty() && !mayAccept)) return;
  std::vector<std::unique_ptr<Client>> arrived;
  if (mayAccept) arrived = Accept();
  if (!arrived.empty()) {
    // The watchers there already catch up first, so every client starts from the same
    // screen and the next change is one frame for all.
    SendUpdate(cells, cursorRow, cursorColumn);
    sent_.assign(cells, cells + kScreenBytes);
    sentCursorRow_ = cursorRow;
    sentCursorColumn_ = cursorColumn;
    sentValid_ = true;
    std::string greeting = EncodeHello(node_) + SessionFrame() + EncodeState(state_, ownState_) +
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
    std::size_t taken = 0;
    while (!client->closed && client->keys.size() < kHeldKeys && client->shellInput.size() < kHeldShellInput &&
           taken < kClientBytesPerTurn) {
      ssize_t n = recv(client->fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        client->closed = true;
        break;
      }
      taken += static_cast<std::size_t>(n);
      client->reader.Feed(buffer, static_cast<std::size_t>(n));
      while (std::optional<RoomFrame> frame = client->reader.Next()) {
        if (std::optional<RoomWindow> window = DecodeWindowSize(*frame)) {
          client->window = *window;
          client->windowChanged = true;
          continue;
        }
        if (frame->type == RoomMessage::ShellInput) {
          // Only the shell's own client types into it; anyone else's bytes are dropped.
          if (client->id == shellClient_) client->shellInput += frame->payload;
          continue;
        }
        // A client sends keys; a door's message from it is malformed, and a message of a
        // later version is passed over.
        if (frame->type != RoomMessage::Key) {
          if (IsDoorMessage(frame->type)) {
            client->closed = true;
            break;
          }
          continue;
        }
        std::optional<uint16_t> key = DecodeKey(*frame);
        if (!key) {
          client->closed = true;
          break;
        }
        // The shell's client's keys (typed before it learnt the shell was its own) go to the
        // shell in the order typed, with its bytes.
        if (client->id == shellClient_) {
          client->shellInput += ShellRelay::KeyBytes(*key);
          continue;
        }
        client->keys.push_back(*key);
      }
      if (client->reader.Broken()) client->closed = true;
    }
    while (!client->closed && !client->keys.empty() && TakeKeyAllowance() &&
           takeKey(client->keys.front(), client->id)) {
      client->keys.pop_front();
      SpendKeyAllowance();
    }
    FlushClient(*client);
  }
  DropClosedClients();
  ServeScreen(cells, cursorRow, cursorColumn);
}

bool HostRoom::HasClient(int clientId) const {
  for (const auto& client : clients_) {
    if (client->id == clientId && !client->closed) return true;
  }
  return false;
}

RoomWindow HostRoom::ClientWindow(int clientId) const {
  for (const auto& client : clients_) {
    if (client->id == clientId) return client->window;
  }
  return {};
}

void HostRoom::BeginShell(int clientId) {
  shellClient_ = clientId;
  for (auto& client : clients_) {
    if (client->id != clientId) continue;
    // Keys it typed after its Alt-J that the door has not taken yet are the shell's, first.
    client->shellInput.clear();
    for (uint16_t key : client->keys) client->shellInput += ShellRelay::KeyBytes(key);
    client->keys.clear();
    client->windowChanged = false;
    client->queue += EncodeShellBegan();
    FlushClient(*client);
  }
  DropClosedClients();
}

void HostRoom::SendShellOutput(const char* bytes, std::size_t count) {
  for (auto& client : clients_) {
    if (client->id != shellClient_) continue;
    client->queue += EncodeShellOutput(bytes, count);
    FlushClient(*client);
  }
  DropClosedClients();
}

std::size_t HostRoom::ShellQueued() const {
  for (const auto& client : clients_) {
    if (client->id == shellClient_ && !client->closed) return client->queue.size();
  }
  return SIZE_MAX;
}

std::string HostRoom::TakeShellInput() {
  for (auto& client : clients_) {
    if (client->id == shellClient_) return std::exchange(client->shellInput, {});
  }
  return {};
}

bool HostRoom::TakeShellWindowChange(RoomWindow& window) {
  for (auto& client : clients_) {
    if (client->id != shellClient_ || !client->windowChanged) continue;
    client->windowChanged = false;
    window = client->window;
    return true;
  }
  return false;
}

void HostRoom::EndShell() {
  for (auto& client : clients_) {
    if (client->id != shellClient_) continue;
    client->queue += EncodeShellEnded();
    FlushClient(*client);
  }
  shellClient_ = 0;
  DropClosedClients();
}

void HostRoom::SendNotice(int clientId, const std::string& text) {
  for (auto& client : clients_) {
    if (clientId != 0 && client->id != clientId) continue;
    client->queue += EncodeNotice(text);
    FlushClient(*client);
  }
  DropClosedClients();
}

void HostRoom::SendLastPicture(const uint8_t* cells, int cursorRow, int cursorColumn) {
  if (!clients_.empty()) SendUpdate(cells, cursorRow, cursorColumn);
}

void HostRoom::ServeScreen(const uint8_t* cells, int cursorRow, int cursorColumn) {
  // The kit redraws what it already shows (the cursor put back, the status line) on its
  // own: only a real change makes an update due, so a watched door at rest stays asleep.
  screenDirty_ = !sentValid_ || cursorRow != sentCursorRow_ || cursorColumn != sentCursorColumn_ ||
                 std::memcmp(cells, sent_.data(), kScreenBytes) != 0;
  if (MillisecondsToUpdate(HostMonotonicMs()) == 0) SendUpdate(cells, cursorRow, cursorColumn);
}

}  // namespace tocsinet
