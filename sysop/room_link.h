// The sysop's program's side of the room: a connection to each door in the room folder.
//
// Owns: connecting to a node's socket, reading its frames into the node's view, telling a
// door that has gone (refused, closed, malformed) from a live one, sending it keys, and the
// set of links kept in step with the sockets in the folder.
// Does not own: the frames (platform/host/room_protocol.h) or what is drawn from the views.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/room_protocol.h"

struct RoomLink {
  RoomLink() = default;
  ~RoomLink();
  RoomLink(const RoomLink&) = delete;
  RoomLink& operator=(const RoomLink&) = delete;
  std::string node;  // as the socket's name gives it
  int fd = -1;
  RoomFrameReader reader;
  RoomNode view;
  bool gone = false;   // refused (a dead door's socket), closed, or malformed
  ino_t inode = 0;     // the socket file connected to, to see it replaced
  std::string outgoing;  // keys the socket has not taken yet
};

// What a link reports while its frames are read.
struct RoomEvents {
  std::function<void(RoomLink&, int hertz, int ticks)> tone;
  std::function<void(RoomLink&, DoorState before)> stateChanged;
};

// Connects to the node's socket in folder; a refused connection leaves the link gone.
std::unique_ptr<RoomLink> ConnectToNode(const std::string& folder, const std::string& node);
// Reads whatever has arrived, without waiting; the link is gone once the door closes it or
// sends something malformed.
void ReadLink(RoomLink& link, const RoomEvents& events);
// Queues a key for the door and sends what the socket takes.
void SendKeyToLink(RoomLink& link, uint16_t key);
void CloseLink(RoomLink& link);

// Every node of the folder, in the order of their numbers.
class RoomWatch {
 public:
  explicit RoomWatch(std::string folder) : folder_(std::move(folder)) {}
  ~RoomWatch();
  // Watches the folder itself, so a door that joins is connected to at once (its alarm may
  // start within milliseconds of its start); answers the descriptor to wait on, or -1.
  int WatchFolder();
  // Reads the folder's news; true when a socket came or went.
  bool FolderChanged();
  const std::string& Folder() const { return folder_; }
  // Connects to sockets that are new and forgets links whose socket has gone away.
  void Rescan();
  void AddWaitDescriptors(std::vector<pollfd>& fds) const;
  void ReadAll(const RoomEvents& events);
  std::vector<std::unique_ptr<RoomLink>>& Links() { return links_; }
  RoomLink* Find(const std::string& node);

 private:
  std::string folder_;
  int notify_ = -1;
  std::vector<std::unique_ptr<RoomLink>> links_;
};
