// The sysop's program's side of the room: a connection to each door in the room folder.
//
// Owns: connecting to a node's socket without waiting, reading its frames into the node's
// view (a bounded amount per turn, so a door that never stops sending cannot hold the
// program), telling a door that has gone (refused, closed, malformed) from a live one and
// from one that has no room for another watcher, sending it keys, and the set of links
// kept in step with the sockets in the folder.
// Does not own: the frames (room_protocol.h) or what is drawn from the views.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "room/room_folder.h"

#include "room/room_protocol.h"

namespace tocsinet {

struct RoomLink {
  RoomLink() = default;
  ~RoomLink();
  RoomLink(const RoomLink&) = delete;
  RoomLink& operator=(const RoomLink&) = delete;
  std::string node;  // as the socket's name gives it
  int fd = -1;
  RoomFrameReader reader;
  RoomNode view;
  bool gone = false;   // refused (a dead door's socket), closed, malformed or not trusted
  // Not connected yet: the door's backlog was full (it is busy, or not accepting). The link
  // is neither gone nor greeted, and is connected again at the next scan.
  bool waiting = false;
  // The door's reason when it last refused this program (it has all the watchers it
  // takes); kept while the link is asked again, until a door describes its session.
  std::string refusal;
  // Why the door on the socket is not trusted: the folder's rules or its peer credentials
  // failed. Such a link is gone from the start: none of its frames is read, no key is sent.
  std::string distrust;
  long long goneAtMs = 0;  // when it went, so its row is shown as ended before it goes
  SocketFile socketFile;  // the socket file connected to, to see it replaced
  std::string outgoing;  // keys the socket has not taken yet
  uint64_t bytesRead = 0;
  // What may still be read from the door now, as of readAllowanceMs (see kLinkBytesPerSecond).
  double readAllowance = -1;  // full at the first look
  long long readAllowanceMs = 0;
};

// What one turn of the loop reads from a door at most; the rest waits in its socket.
constexpr std::size_t kLinkBytesPerTurn = 64 * 1024;
// What a door is read at over time, after a burst: several times what the busiest real door
// sends (30 screens a second), so that a door that never stops sending costs the program a
// bounded share of a core and leaves the rest in its own queue.
constexpr double kLinkBytesPerSecond = 1024 * 1024;
constexpr double kLinkReadBurst = 128 * 1024;
// A door held back is read again once this much may be read.
constexpr double kLinkReadResume = 16 * 1024;
// Keys a door has not taken yet beyond which further keys are dropped, not queued.
constexpr std::size_t kLinkOutgoingLimit = 4 * 1024;

// What a link reports while its frames are read.
struct RoomEvents {
  std::function<void(RoomLink&, int hertz, int ticks)> tone;
  std::function<void(RoomLink&, DoorState before)> stateChanged;
  // The sysop's shell relayed to this program: ShellBegan, ShellOutput and ShellEnded frames.
  std::function<void(RoomLink&, const RoomFrame&)> shell;
};

// Connects to the node's socket in folder without waiting, once the folder's rules and the
// door's peer credentials allow it; a refused connection leaves the link gone, its dead
// socket removed when this user may, and a full backlog leaves it waiting.
std::unique_ptr<RoomLink> ConnectToNode(const std::string& folder, const std::string& node);
// Reads what has arrived, up to kLinkBytesPerTurn, without waiting; the link is gone once
// the door closes it, refuses it or sends something malformed. True when more may be
// waiting in the socket.
bool ReadLink(RoomLink& link, const RoomEvents& events, std::size_t most = kLinkBytesPerTurn);
// Queues a key for the door and sends what the socket takes; a door that has stopped
// taking keys gets no more of them (beyond kLinkOutgoingLimit they are dropped).
void SendKeyToLink(RoomLink& link, uint16_t key);
// The same for any of a client's frames (the shell's input, the window's size).
void SendFramesToLink(RoomLink& link, const std::string& frames);
void CloseLink(RoomLink& link);

// Every node of the folder, in the order of their numbers.
class RoomWatch {
 public:
  static constexpr long long kGoneShownMs = 2000;
  explicit RoomWatch(std::string folder) : folder_(std::move(folder)) {}
  ~RoomWatch();
  // Watches the folder itself, so a door that joins is connected to at once (its alarm may
  // start within milliseconds of its start); answers the descriptor to wait on, or -1.
  int WatchFolder();
  // Reads the folder's news; true when a socket came or went.
  bool FolderChanged();
  const std::string& Folder() const { return folder_; }
  // From now on only node's socket is connected to (a console of one node); the links to
  // the others are closed at the next scan.
  void OnlyNode(const std::string& node) { onlyNode_ = node; }
  // Connects to sockets that are new and forgets links whose socket has gone away, once
  // they have been gone for kGoneShownMs (a door's end is shown before its row goes).
  void Rescan();
  // The links' sockets, but for doors held back by their rate.
  void AddWaitDescriptors(std::vector<pollfd>& fds) const;
  // One turn of reading every link, each within its rate; true when some link that may be
  // read on has more waiting.
  bool ReadAll(const RoomEvents& events);
  // Milliseconds until a door held back by its rate may be read again, or -1 for none.
  long long MillisecondsToRead() const;
  std::vector<std::unique_ptr<RoomLink>>& Links() { return links_; }
  RoomLink* Find(const std::string& node);

 private:
  std::string folder_;
  std::string onlyNode_;  // empty: every node
  int notify_ = -1;
  std::vector<std::unique_ptr<RoomLink>> links_;
};

}  // namespace tocsinet
