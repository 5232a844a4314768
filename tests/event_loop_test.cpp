// The host's one loop: a source is called back when what it waits for comes, a deadline
// ends a turn on time, a child's end wakes it, and a handler may change the sources (or turn
// the loop itself) while a turn runs without another source being skipped or called twice.
#include "platform/host/event_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/host/host_clock.h"

using namespace tocsinet;

namespace {

constexpr long long kMs = 1000000LL;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  void Put() const { ASSERT_EQ(::write(write, "x", 1), 1); }
  void Take() const {
    char byte;
    ASSERT_EQ(::read(read, &byte, 1), 1);
  }
};

TEST(EventLoopTest, EachReadySourceIsCalledOnceAndOnlyWhatCame) {
  EventLoop loop;
  Pipe quiet, busy;
  int quietCalls = 0, busyCalls = 0;
  short seen = 0;
  loop.Watch(quiet.read, POLLIN, [&](short) { ++quietCalls; });
  loop.Watch(busy.read, POLLIN, [&](short revents) {
    ++busyCalls;
    seen = revents;
  });
  busy.Put();
  EXPECT_EQ(loop.Turn(HostMonotonicNs() + 1000 * kMs), 1);
  EXPECT_EQ(busyCalls, 1);
  EXPECT_EQ(quietCalls, 0);
  EXPECT_TRUE(seen & POLLIN);
}

TEST(EventLoopTest, AHangUpIsReportedToAWatchThatAskedForNothing) {
  EventLoop loop;
  Pipe line;
  short seen = 0;
  loop.Watch(line.read, 0, [&](short revents) { seen = revents; });
  close(line.write);
  line.write = -1;
  loop.Turn(HostMonotonicNs() + 1000 * kMs);
  EXPECT_TRUE(seen & POLLHUP);
}

TEST(EventLoopTest, ADeadlineEndsTheTurnAndRunsOnlyOnceItHasCome) {
  EventLoop loop;
  const long long start = HostMonotonicNs();
  const long long due = start + 30 * kMs;
  int runs = 0;
  EventLoop::Id id = loop.Deadline([&] { return runs == 0 ? due : -1; }, [&] { ++runs; });
  // A turn whose own deadline is later still ends at the source's.
  loop.Turn(start + 10000 * kMs);
  EXPECT_GE(HostMonotonicNs(), due);
  EXPECT_LT(HostMonotonicNs() - start, 5000 * kMs);
  EXPECT_EQ(runs, 1);
  loop.Forget(id);
  // With nothing due, RunUntil ends at its own deadline, not before.
  const long long until = HostMonotonicNs() + 20 * kMs;
  EXPECT_FALSE(loop.RunUntil([] { return false; }, until));
  EXPECT_GE(HostMonotonicNs(), until);
}

TEST(EventLoopTest, AChildsEndWakesTheLoop) {
  EventLoop loop;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    usleep(20000);
    _exit(3);
  }
  bool ended = false;
  EventLoop::Id id = 0;
  ASSERT_TRUE(loop.WatchChild(pid, [&] { ended = true; }, id));
  EXPECT_TRUE(loop.RunUntil([&] { return ended; }, HostMonotonicNs() + 10000 * kMs));
  loop.Forget(id);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// A handler that forgets another source, adds one and waits in a turn of its own (as a send
// that waits for room does): the forgotten one is not called, the rest of the outer turn
// goes on, and the new one is heard from the next turn.
TEST(EventLoopTest, HandlersMayChangeTheSourcesAndTurnTheLoop) {
  EventLoop loop;
  Pipe first, second, third;
  std::vector<int> calls;
  EventLoop::Id secondId = 0;
  loop.Watch(first.read, POLLIN, [&](short) {
    calls.push_back(1);
    first.Take();
    loop.Forget(secondId);
    loop.Watch(third.read, POLLIN, [&](short) {
      calls.push_back(3);
      third.Take();
    });
    // Nested: nothing of this turn is ready any more but the third, which is not put yet.
    loop.Turn(0);
  });
  secondId = loop.Watch(second.read, POLLIN, [&](short) { calls.push_back(2); });
  first.Put();
  second.Put();
  third.Put();
  loop.Turn(HostMonotonicNs() + 1000 * kMs);
  // The nested turn heard the third; the outer one skipped the forgotten second.
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  calls.clear();
  third.Put();
  loop.Turn(HostMonotonicNs() + 1000 * kMs);
  EXPECT_EQ(calls, (std::vector<int>{3}));
}

TEST(EventLoopTest, ASetOfDescriptorsIsFilledEachTurnAndToldWhatCame) {
  EventLoop loop;
  Pipe a, b;
  std::vector<int> watched{a.read, b.read};
  std::vector<int> readyFds;
  int serves = 0;
  loop.WatchSet(
      [&](std::vector<pollfd>& fds) {
        for (int fd : watched) fds.push_back({fd, POLLIN, 0});
      },
      [&](const pollfd* ready, std::size_t count) {
        ++serves;
        for (std::size_t i = 0; i < count; ++i) {
          if (ready[i].revents & POLLIN) readyFds.push_back(ready[i].fd);
        }
      });
  b.Put();
  loop.Turn(HostMonotonicNs() + 1000 * kMs);
  EXPECT_EQ(readyFds, (std::vector<int>{b.read}));
  // Served after a turn where nothing of it came too, so it may do what is due.
  b.Take();
  loop.Turn(0);
  EXPECT_EQ(serves, 2);
}

}  // namespace
