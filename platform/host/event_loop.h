// The one loop every wait of the host goes through.
//
// Owns: the sources a wait can end on (a descriptor and the events it waits for, a set of
// descriptors that changes from turn to turn, a deadline, a child's exit) and the turn that
// waits for the first of them in one ppoll and runs the handlers of those that are ready.
// Does not own: what any source is or means: the line, the console, the room, the signals'
// descriptor and the children register themselves and are called back. A handler notes what
// came and serves what never waits; it never waits itself, so a turn may run inside another
// wait (a send that waits for room, say) and every source is still served there.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace tocsinet {

class EventLoop {
 public:
  using Id = int;
  // revents as poll gives them: a hang-up or an error is reported whatever was asked.
  using ReadyHandler = std::function<void(short revents)>;

  // Watches fd for events (POLLIN, POLLOUT, POLLRDHUP, or 0 for a hang-up alone).
  Id Watch(int fd, short events, ReadyHandler ready);
  // What a watch waits for now; fd -1 leaves it dormant.
  void Change(Id id, int fd, short events);
  // Descriptors that change from turn to turn (a listener and its clients): fill adds them
  // before each wait, serve is told what each came to after every turn (a set with nothing
  // ready included, so it may do what is due); due, when given, is as for Deadline.
  Id WatchSet(std::function<void(std::vector<pollfd>&)> fill,
              std::function<void(const pollfd* ready, std::size_t count)> serve,
              std::function<long long()> due = nullptr);
  // A deadline a source keeps (a redraw due, a look at a modem's DCD): due answers the
  // monotonic nanoseconds it falls at, or -1 for none now; run is called once it has come.
  Id Deadline(std::function<long long()> due, std::function<void()> run);
  // A child's end, through its pidfd; false when the kernel has none to give (the caller
  // then relies on SIGCHLD through the signals' source).
  bool WatchChild(pid_t pid, std::function<void()> ended, Id& id);
  void Forget(Id id);

  // One turn: waits until a source is ready or deadlineNs (monotonic; -1 none, 0 or past:
  // not at all), and runs the handlers of what came. Answers the ppoll's count.
  int Turn(long long deadlineNs);
  // Turns until done answers true or deadlineNs passes; answers done's last answer.
  bool RunUntil(const std::function<bool()>& done, long long deadlineNs);
  // A turn that does not wait, unless one began less than everyNs ago: what a part busy
  // without waiting calls, so the sources are heard while it works. Not from inside a turn.
  void LookAround(long long everyNs);
  // LookAround with the coarse clock (HostCoarseMonotonicNs) already read.
  void LookAroundAt(long long everyNs, long long coarseNowNs);
  // Nanoseconds of the monotonic clock at the end of the last turn's wait.
  long long LastTurnNs() const { return lastTurnNs_; }

  // A watch for as long as one wait lasts.
  class Scoped {
   public:
    Scoped(EventLoop& loop, int fd, short events, ReadyHandler ready)
        : loop_(loop), id_(loop.Watch(fd, events, std::move(ready))) {}
    ~Scoped() { loop_.Forget(id_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    EventLoop& loop_;
    Id id_;
  };

 private:
  struct Source {
    Id id = 0;
    bool live = false;
    int fd = -1;
    short events = 0;
    ReadyHandler ready;
    std::function<void(std::vector<pollfd>&)> fill;
    std::function<void(const pollfd*, std::size_t)> serve;
    std::function<long long()> due;
    std::function<void()> run;
    int ownedFd = -1;  // a child's pidfd, closed when the watch goes
  };
  Source& Add();
  std::vector<Source> sources_;
  Id nextId_ = 1;
  long long lastTurnNs_ = 0;
  long long lastLookNs_ = 0;  // the coarse clock at the end of the last turn
  int depth_ = 0;
};

// The host's one loop.
EventLoop& TheEventLoop();

}  // namespace tocsinet
