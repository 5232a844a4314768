// The host's signals in this process: one that comes waits, blocked, for the loop, wakes a
// wait that is under way and becomes its flag there; one the program was started with
// ignored stays ignored, and one it has a handler of its own for goes to that handler.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/host/event_loop.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_signals.h"

using namespace tocsinet;

namespace {

volatile std::sig_atomic_t gOwnHandlerRan = 0;
void OwnHandler(int) { gOwnHandlerRan = gOwnHandlerRan + 1; }

class HostSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHostSignals();
    gTerminateSignal = 0;
    gHangupSignal = 0;
  }
  void TearDown() override {
    DrainSignalWakeFd();
    gTerminateSignal = 0;
    gHangupSignal = 0;
  }
};

TEST_F(HostSignalsTest, ASignalWakesTheLoopAndBecomesItsFlagThere) {
  ASSERT_GE(SignalWakeFd(), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(gTerminateSignal, 0) << "a handler ran in the middle of the program's work";
  // A turn that would sleep for a minute ends at once, the signal read in it.
  const long long before = HostMonotonicNs();
  TheEventLoop().RunUntil([] { return gTerminateSignal != 0; }, before + 60LL * 1000 * 1000 * 1000);
  EXPECT_EQ(gTerminateSignal, SIGUSR1);
  EXPECT_LT(HostMonotonicNs() - before, 30LL * 1000 * 1000 * 1000);

  // The first one names the end; a hang-up is its own flag.
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_EQ(raise(SIGRTMIN + 2), 0);
  pollfd ready{SignalWakeFd(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  DrainSignalWakeFd();
  EXPECT_EQ(gTerminateSignal, SIGUSR1);
  EXPECT_EQ(gHangupSignal, 1);
}

TEST_F(HostSignalsTest, OneStartedIgnoredStaysIgnored) {
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int number : {SIGUSR2, SIGRTMIN + 3}) {
    ASSERT_EQ(sigaction(number, &ignore, &saved), 0);
    ASSERT_EQ(raise(number), 0);
    DrainSignalWakeFd();
    EXPECT_EQ(gTerminateSignal, 0) << number;
    ASSERT_EQ(sigaction(number, &saved, nullptr), 0);
  }
  // Ignored since the host's start, as the program's own choice: ignored too.
  ASSERT_EQ(sigaction(SIGTERM, &ignore, &saved), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  DrainSignalWakeFd();
  EXPECT_EQ(gTerminateSignal, 0);
  ASSERT_EQ(sigaction(SIGTERM, &saved, nullptr), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  DrainSignalWakeFd();
  EXPECT_EQ(gTerminateSignal, SIGTERM);
}

// A program that installs its own handler after the host takes that signal over.
TEST_F(HostSignalsTest, OneWithAHandlerOfItsOwnGoesToThatHandler) {
  struct sigaction own {};
  own.sa_handler = OwnHandler;
  sigemptyset(&own.sa_mask);
  int ran = 0;
  for (int number : {SIGALRM, SIGTERM}) {
    ASSERT_EQ(sigaction(number, &own, nullptr), 0);
    ASSERT_EQ(raise(number), 0);
    DrainSignalWakeFd();
    EXPECT_EQ(gOwnHandlerRan, ++ran) << number;
    EXPECT_EQ(gTerminateSignal, 0) << number;
    // From then on it is the handler's directly.
    ASSERT_EQ(raise(number), 0);
    EXPECT_EQ(gOwnHandlerRan, ++ran) << number;
    DrainSignalWakeFd();
    EXPECT_EQ(gTerminateSignal, 0) << number;
  }
}

}  // namespace
