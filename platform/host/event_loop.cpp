// Owns: the host's one event loop over ppoll: its sources, a turn, waiting until a condition.
#include "platform/host/event_loop.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/host_clock.h"

namespace tocsinet {

EventLoop::Source& EventLoop::Add() {
  // A slot is reused only outside a turn, so a handler may forget and add sources while the
  // turn that called it still walks them.
  if (depth_ == 0) {
    for (Source& s : sources_) {
      if (!s.live) {
        s = Source{};
        s.id = nextId_++;
        s.live = true;
        return s;
      }
    }
  }
  sources_.push_back(Source{});
  Source& s = sources_.back();
  s.id = nextId_++;
  s.live = true;
  return s;
}

EventLoop::Id EventLoop::Watch(int fd, short events, ReadyHandler ready) {
  Source& s = Add();
  s.fd = fd;
  s.events = events;
  s.ready = std::move(ready);
  return s.id;
}

void EventLoop::Change(Id id, int fd, short events) {
  for (Source& s : sources_) {
    if (s.live && s.id == id) {
      s.fd = fd;
      s.events = events;
      return;
    }
  }
}

EventLoop::Id EventLoop::WatchSet(std::function<void(std::vector<pollfd>&)> fill,
                                  std::function<void(const pollfd*, std::size_t)> serve,
                                  std::function<long long()> due) {
  Source& s = Add();
  s.fill = std::move(fill);
  s.serve = std::move(serve);
  s.due = std::move(due);
  return s.id;
}

EventLoop::Id EventLoop::Deadline(std::function<long long()> due, std::function<void()> run) {
  Source& s = Add();
  s.due = std::move(due);
  s.run = std::move(run);
  return s.id;
}

bool EventLoop::WatchChild(pid_t pid, std::function<void()> ended, Id& id) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  id = Watch(pidfd, POLLIN, [ended = std::move(ended)](short) { ended(); });
  for (Source& s : sources_) {
    if (s.live && s.id == id) s.ownedFd = pidfd;
  }
  return true;
}

void EventLoop::Forget(Id id) {
  for (Source& s : sources_) {
    if (!s.live || s.id != id) continue;
    if (s.ownedFd >= 0) close(s.ownedFd);
    // The handlers go at once (what they captured may be gone); the slot itself stays
    // until no turn walks it.
    s = Source{};
    return;
  }
}

int EventLoop::Turn(long long deadlineNs) {
  ++depth_;
  // The sources as they stand now: a handler that adds or forgets one changes the next
  // turn, not this one.
  struct Entry {
    Id id;
    std::size_t first, count;
  };
  std::vector<pollfd> fds;
  std::vector<Entry> entries;
  fds.reserve(16);
  entries.reserve(sources_.size());
  long long wake = deadlineNs;
  for (const Source& s : sources_) {
    if (!s.live) continue;
    const std::size_t first = fds.size();
    if (s.fill) s.fill(fds);
    else if (s.ready && s.fd >= 0) fds.push_back({s.fd, s.events, 0});
    if (s.due) {
      long long at = s.due();
      if (at >= 0 && (wake < 0 || at < wake)) wake = at;
    }
    entries.push_back({s.id, first, fds.size() - first});
  }
  timespec timeout{0, 0};
  const timespec* wait = nullptr;
  if (wake >= 0) {
    long long left = wake <= 0 ? 0 : std::max(0LL, wake - HostMonotonicNs());
    timeout = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    wait = &timeout;
  }
  int ready = ppoll(fds.data(), static_cast<nfds_t>(fds.size()), wait, nullptr);
  const long long now = HostMonotonicNs();
  lastTurnNs_ = now;
  lastLookNs_ = HostCoarseMonotonicNs();
  for (const Entry& e : entries) {
    // Looked up afresh: an earlier handler may have forgotten this source, or grown the list.
    auto it = std::find_if(sources_.begin(), sources_.end(), [&e](const Source& s) { return s.live && s.id == e.id; });
    if (it == sources_.end()) continue;
    if (it->serve) {
      auto serve = it->serve;  // the handler may forget its own source
      serve(fds.data() + e.first, e.count);
      continue;
    }
    if (e.count == 1 && ready > 0 && fds[e.first].revents != 0 && it->ready) {
      auto handler = it->ready;
      handler(fds[e.first].revents);
      continue;
    }
    if (it->due && it->run) {
      long long at = it->due();
      if (at >= 0 && at <= now) {
        auto run = it->run;
        run();
      }
    }
  }
  if (--depth_ == 0) {
    // Dead slots at the end are given back.
    while (!sources_.empty() && !sources_.back().live) sources_.pop_back();
  }
  return ready;
}

void EventLoop::LookAround(long long everyNs) {
  // The coarse clock costs next to nothing, and this is asked on every key of a flood; its
  // few milliseconds of lag only move the look by as much.
  LookAroundAt(everyNs, HostCoarseMonotonicNs());
}

void EventLoop::LookAroundAt(long long everyNs, long long now) {
  if (depth_ == 0 && now - lastLookNs_ >= everyNs) {
    lastLookNs_ = now;
    Turn(0);
  }
}

bool EventLoop::RunUntil(const std::function<bool()>& done, long long deadlineNs) {
  for (;;) {
    if (done()) return true;
    if (deadlineNs >= 0 && HostMonotonicNs() >= deadlineNs) return false;
    Turn(deadlineNs);
  }
}

EventLoop& TheEventLoop() {
  static EventLoop loop;
  return loop;
}

}  // namespace tocsinet
