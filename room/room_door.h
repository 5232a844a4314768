// The door's side of the sysop's room: a listening socket in the room folder and the
// clients that watch this node.
//
// Owns: node-N.sock (put in place so that of two doors on one node only one has it, a dead
// door's replaced, removed on every way out), the peer check of each client, the number of
// clients, what each client is sent (the session, the state, the screen, then coalesced
// changes at most 30 times a second, the tones), each client's bounded queue, the keys
// clients send (at a bounded rate, each with its client's id), each client's window, and
// for a relayed shell, which client it is, the frames to it and what it types.
// Does not own: the folder's choice and checks (room_folder.cpp, room_trust.cpp), the frames
// (room_protocol.cpp), the keyboard buffer the keys go into (HostConsole), the shell's
// pseudo-terminal (host_shell_relay.cpp) or the log.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "room/room_protocol.h"
#include "room/room_trust.h"

namespace tocsinet {

class HostRoom {
 public:
  HostRoom();
  ~HostRoom();
  HostRoom(const HostRoom&) = delete;
  HostRoom& operator=(const HostRoom&) = delete;

  // Joins the room as node; a problem (no usable folder, the node taken by a live door) is
  // reported through report and the door runs on without the room. note is for the log
  // alone: the folder joined, each folder passed over and why.
  void Open(const std::string& node, const std::function<void(const std::string&)>& report,
            const std::function<void(const std::string&)>& note);
  // Leaves the room: the clients closed, the socket removed (only if it is still ours).
  void Close();
  // In the room: its socket in place (a socket still waiting for the folder's lock is not).
  bool Present() const;
  // The socket is still to be put in place (a dead door's to replace, the folder's lock
  // held by another for now): Serve tries again when MillisecondsToUpdate says.
  bool Joining() const { return placingFd_ >= 0; }
  // The socket's path while in the room (for the tests and the log).
  std::string SocketPath() const;

  void SetSession(const SessionSummary& summary, int64_t startTime);
  void SetMinutesLeft(int32_t minutes);
  // ownName: the name of an Own state.
  void SetState(DoorState state, const std::string& ownName = {});
  void PlayTone(int hertz, int ticks);

  // Descriptors for the host's wait: the listener, each client's input, and the output of a
  // client with bytes still queued.
  void AddWaitDescriptors(std::vector<pollfd>& fds) const;
  // Milliseconds until the room has something to do without a descriptor's news (0: now):
  // a coalesced update due, keys held back by their rate, accepting again after a pause,
  // the socket's placing tried again; -1
  // when nothing is waiting.
  long long MillisecondsToUpdate(long long nowMs) const;

  // Serves the room without waiting: new clients (when the listener is ready), clients'
  // keys (each handed to takeKey with the client's id until it answers false: the keyboard
  // buffer is full), the screen's changes when due, and queued output. Costs nothing while
  // nobody watches.
  void Serve(const uint8_t* cells, int cursorRow, int cursorColumn,
             const std::function<bool(uint16_t key, int clientId)>& takeKey, bool mayAccept);
  // The screen changed: an update is sent now if one is due (at most 30 a second), else
  // by a later Serve.
  void ServeScreen(const uint8_t* cells, int cursorRow, int cursorColumn);
  bool Watched() const { return !clients_.empty(); }
  // Sends the watchers the screen as it is now, whenever the last update went: the door's
  // last picture before it leaves the room.
  void SendLastPicture(const uint8_t* cells, int cursorRow, int cursorColumn);

  // The sysop's shell relayed to one client, the one whose Alt-J started it.
  bool HasClient(int clientId) const;
  // The client's window as it last said (rows 0: it never did).
  RoomWindow ClientWindow(int clientId) const;
  // Tells the client the shell is its own; its ShellInput and its keys are kept for the
  // shell from now on, in the order sent (anyone else's ShellInput is dropped).
  void BeginShell(int clientId);
  void SendShellOutput(const char* bytes, std::size_t count);
  // Bytes queued for the shell's client and not yet taken by its socket (the shell's output
  // is read only while this is small); SIZE_MAX once the client has gone.
  std::size_t ShellQueued() const;
  std::string TakeShellInput();
  // The shell's client's window, when it has changed since the last look.
  bool TakeShellWindowChange(RoomWindow& window);
  void EndShell();
  // A notice for one client (0: every client).
  void SendNotice(int clientId, const std::string& text);

  // What a client may have queued before it is dropped as one that does not read.
  static constexpr std::size_t kClientQueueLimit = 16 * 1024;
  // Clients watching at once; one more is greeted, told that it is refused, and closed.
  static constexpr std::size_t kMostClients = 8;

 private:
  struct Client;
  void TryPlacing();
  std::vector<std::unique_ptr<Client>> Accept();
  void Broadcast(const std::string& frame);
  void SendUpdate(const uint8_t* cells, int cursorRow, int cursorColumn);
  void FlushClient(Client& client);
  void DropClosedClients();
  std::string SessionFrame() const;
  bool AcceptPaused(long long nowMs) const;
  double KeyAllowance(long long nowMs) const;
  bool TakeKeyAllowance();
  void SpendKeyAllowance();

  int listenFd_ = -1;
  // The listening socket while it waits to be put in place, under its making name.
  int placingFd_ = -1;
  std::string making_;
  std::string placingFolder_;
  int placingTriesLeft_ = 0;
  long long placingDueMs_ = 0;
  std::function<void(const std::string&)> note_;
  std::string path_;
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
  RoomFolderInfo folder_;
  std::function<void(const std::string&)> report_;
  std::vector<std::unique_ptr<Client>> clients_;

  std::string node_;
  SessionSummary summary_;
  int64_t startTime_ = 0;
  int32_t minutesLeft_ = 0;
  DoorState state_ = DoorState::OnLine;
  std::string ownState_;

  // What the clients were last sent of the screen: taken when the first one arrives, so a
  // door nobody watches keeps no second copy of its screen.
  std::vector<uint8_t> sent_;
  int sentCursorRow_ = 0, sentCursorColumn_ = 0;
  bool sentValid_ = false;
  bool screenDirty_ = false;
  long long lastUpdateMs_ = 0;

  // Accepting paused after running out of descriptors, until acceptResumeMs_.
  bool acceptPaused_ = false;
  long long acceptResumeMs_ = 0;
  bool acceptTroubleTold_ = false;
  bool fullTold_ = false;  // the refusal of a watcher too many logged, until one leaves
  int nextClientId_ = 1;
  int shellClient_ = 0;  // 0: no shell relayed
  // Keys the watchers may still hand on now, as of keyAllowanceMs_.
  double keyAllowance_ = 0;  // filled up to the burst at the first look
  long long keyAllowanceMs_ = 0;
};

}  // namespace tocsinet
