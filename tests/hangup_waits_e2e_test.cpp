// On the real binary: a caller who hangs up, or the BBS's SIGTERM, ends the door from the
// waits that take no keys, the pause with paging off, the blacklist alarm's tones and a
// noise maker still running, and not only from a key wait. A BBS may already have given the
// node to the next caller; an alarm that plays on, or a pause that runs its ten seconds, is
// for nobody.
//
// The line is an inherited socket or standard input and output on a pseudo-terminal; the
// tones go to a sound log, the door's log to a file whose last line says why it ended.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/alert_texts.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace {

enum class State { Pause, Alarm, NoiseMaker };
enum class Event { CarrierLoss, HangUpSignal, Termination };

struct HangUpCase {
  const char* name;
  State state;
  Event event;
  bool socketLine;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

const HangUpCase kCases[] = {
    {"carrier lost in the pause, socket", State::Pause, Event::CarrierLoss, true},
    {"carrier lost in the pause, terminal", State::Pause, Event::CarrierLoss, false},
    {"carrier lost in the alarm, socket", State::Alarm, Event::CarrierLoss, true},
    {"carrier lost in the alarm, terminal", State::Alarm, Event::CarrierLoss, false},
    {"carrier lost while a noise maker runs, socket", State::NoiseMaker, Event::CarrierLoss, true},
    {"carrier lost while a noise maker runs, terminal", State::NoiseMaker, Event::CarrierLoss, false},
    // Some BBSes tell a door of the hang-up with SIGHUP, the line still open.
    {"SIGHUP in the pause", State::Pause, Event::HangUpSignal, true},
    {"SIGHUP in the alarm", State::Alarm, Event::HangUpSignal, true},
    {"SIGHUP while a noise maker runs", State::NoiseMaker, Event::HangUpSignal, true},
    {"SIGTERM in the pause", State::Pause, Event::Termination, true},
    {"SIGTERM in the alarm", State::Alarm, Event::Termination, true},
    {"SIGTERM while a noise maker runs", State::NoiseMaker, Event::Termination, true},
};


int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class HangUpInWaitsTest : public FolderTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpInWaitsTest, EndsTheDoorAtOnce) {
  const HangUpCase& c = GetParam();
  WriteFile("DOOR.SYS", DoorSysText());
  WriteFile("bbs/DORINFO1.DEF", DorinfoText());
  switch (c.state) {
    case State::Pause:  // paging off: the caller is told, and the door pauses ten seconds
      WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
      WriteFile("ALERT.LST", "all\r\n");
      WriteFile("bbs/PAGESTAT.RA", "2\r\n");
      break;
    case State::Alarm:  // the blacklist alarm: 45 tones, about two and a half seconds
      WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
      WriteFile("LAMER.LST", "john smith\r\n");
      break;
    case State::NoiseMaker:
      WriteFile("TOCSINET.CFG", ConfigurationFileText("echo started > started.txt; exec sleep 60"));
      WriteFile("ALERT.LST", "all\r\n");
      break;
  }
  const std::string soundLog = folder + "/sound.log";
  const std::string doorLog = folder + "/door.log";

  Pty terminal;
  int fds[2] = {-1, -1};
  ProgramLaunch launch = DoorLaunch(folder);
  launch.environment = {"TOCSINET_CONSOLE=none", "TOCSINET_SOUND=log:" + soundLog, "TOCSINET_LOG=" + doorLog,
                        "TOCSINET_ROOM=none", "RA=" + folder + "/bbs", "COMSPEC=/bin/sh"};
  if (c.socketLine) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    launch.environment.push_back("TOCSINET_LINE=socket:5");
    launch.descriptors = {{fds[1], 5}};
  } else {
    ASSERT_TRUE(terminal.Open());
    launch.environment.push_back("TOCSINET_LINE=stdio");
    launch.input = launch.output = terminal.slave;
  }
  ProgramRun door;
  ASSERT_TRUE(door.Start(launch));
  int callerFd = terminal.master;
  if (c.socketLine) {
    close(fds[1]);
    callerFd = fds[0];
  } else {
    terminal.CloseSlave();
  }
  const int caller = door.Watch(callerFd);

  // Into the state.
  auto inState = [&] {
    switch (c.state) {
      case State::Pause:
        return CallerText(door.Received(caller)).find(kAlerting) != std::string::npos;
      case State::Alarm:
        return CountLines(ReadFile("sound.log")) >= 3;
      case State::NoiseMaker:
        return FileExists("started.txt");
    }
    return false;
  };
  ASSERT_TRUE(door.PumpUntil(inState, 30)) << "never reached the state; the caller saw:\n" << door.Received(caller);
  door.PumpUntil([] { return false; }, 0.3);
  ASSERT_FALSE(door.Ended());

  const int tonesBefore = CountLines(ReadFile("sound.log"));
  const double eventAt = door.Seconds();
  if (c.event == Event::CarrierLoss) {
    door.Unwatch(caller);
    close(callerFd);
    if (!c.socketLine) terminal.master = -1;
  } else {
    kill(door.Pid(), c.event == Event::Termination ? SIGTERM : SIGHUP);
  }
  // Generous for a shared machine: the pause alone would take ten seconds, the noise
  // maker a minute.
  ASSERT_TRUE(door.WaitForEnd(8)) << "still running 8 s after the event";
  const double took = door.Seconds() - eventAt;
  EXPECT_TRUE(door.ExitedCleanly()) << door.Status();
  EXPECT_LT(took, 5.0);
  // A tone sounding at the event may end; no new one starts after it.
  EXPECT_LE(CountLines(ReadFile("sound.log")) - tonesBefore, 1) << "the alarm played on";
  const std::string log = ReadFile("door.log");
  const std::string reason = c.event == Event::Termination ? "end: SIGTERM from the BBS" : "end: carrier lost";
  EXPECT_NE(log.find(reason), std::string::npos) << log;
  if (c.socketLine && c.event != Event::CarrierLoss) close(callerFd);
}

INSTANTIATE_TEST_SUITE_P(EachWait, HangUpInWaitsTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
