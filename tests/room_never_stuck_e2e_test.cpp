// The sysop's room against doors that misbehave and watchers that do: the real
// tocsinet-sysop (on a pseudo-terminal, or --list) before fake doors of the test's own that
// never accept, stream without end or speak a later version of the frames, and the real door
// before a watcher that floods it with keys, watchers too many, two doors starting on one
// node, and running out of descriptors. Outcomes are asserted, never times: a bound on a
// wait is only a guard against a hang.
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_folder.h"
#include "room/room_protocol.h"
#include "room/room_link.h"
#include "tests/support/case_name.h"
#include "tests/support/door_process.h"
#include "tests/support/fake_door.h"
#include "tests/support/program_on_terminal.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

using namespace tocsinet;

namespace {

const std::string kPrompt = "--> ";
// The security level of every real door's caller.
const std::string kLevel = "30";

// A door that never stops sending: its alarm starts and stops, and it asks for the longest
// and highest tone there is, again and again, while its screen changes.
void StreamWithoutEnd(int fd) {
  std::array<uint8_t, kScreenBytes> before = BlankCells();
  std::memcpy(before.data(), "F\x07L\x07O\x07O\x07" "D\x07", 10);
  if (!SendAll(fd, EncodeHello("7") + EncodeSession(time(nullptr), 60, "FLOOD FAKER", "99", "Nowhere") +
                       EncodeState(DoorState::OnLine) + EncodeScreen(before.data(), 0, 0))) {
    return;
  }
  for (int turn = 0;; ++turn) {
    std::string burst;
    for (int i = 0; i < 64; ++i) {
      burst += EncodeState(DoorState::Own, kRoomAlarmState) + EncodeTone(65535, 65535) + EncodeState(DoorState::OnLine);
    }
    std::array<uint8_t, kScreenBytes> now = before;
    now[static_cast<std::size_t>(160 + (turn % 1600) * 2)] = static_cast<uint8_t>('a' + turn % 26);
    burst += EncodeCells(before.data(), now.data(), 1, turn % 80, true);
    before = now;
    if (!SendAll(fd, burst)) return;
  }
}

// A door of a later release: its greeting and its messages carry fields this build does not
// know, and messages of types it does not know come between them.
void SpeakALaterVersion(int fd) {
  auto longer = [](const std::string& frame, const std::string& more) {
    return EncodeRoomFrame(static_cast<RoomMessage>(static_cast<uint8_t>(frame[0])), frame.substr(kRoomFrameHeader) + more);
  };
  auto unknown = [](uint8_t type, const std::string& payload) {
    return EncodeRoomFrame(static_cast<RoomMessage>(type), payload);
  };
  std::array<uint8_t, kScreenBytes> cells = BlankCells();
  std::string stream = longer(EncodeHello("6"), "\x02new") + unknown(8, "a message of later days") +
                       longer(EncodeSession(time(nullptr), 42, "Newer Nancy", "40", "Elsewhere"), "\x01") +
                       unknown(200, std::string(kRoomMaxPayload, 'z')) + longer(EncodeState(DoorState::Chat), "+") +
                       unknown(99, "") + EncodeScreen(cells.data(), 2, 3) + unknown(9, "and another");
  SendAll(fd, stream);
  // It stays on line until the client leaves.
  char buffer[256];
  while (recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

// A door whose frames changed in a way a reader of today would take wrongly: a new version.
void SpeakAnIncompatibleVersion(int fd) {
  std::string hello = EncodeHello("8");
  hello[kRoomFrameHeader + 4] = static_cast<char>(kRoomProtocolVersion + 1);
  SendAll(fd, hello + EncodeSession(time(nullptr), 5, "Not Readable", "1", ""));
  char buffer[256];
  while (recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

// tocsinet-sysop on a pseudo-terminal that is its controlling terminal, as in a sysop's window.
struct SysopOnTerminal : ProgramOnTerminal {
  bool Start(const std::string& folder, const std::string& room, const std::vector<std::string>& args,
             const std::vector<std::string>& settings = {}) {
    std::vector<std::string> all = {"TERM=xterm"};
    all.insert(all.end(), settings.begin(), settings.end());
    return ProgramOnTerminal::Start(SysopLaunch(folder, room, args, all));
  }
};

// A door streaming without end on node 7, and tocsinet-sysop (with args and settings) once
// its screen shows the text.
bool StartOverStream(FakeDoor& door, SysopOnTerminal& sysop, const std::string& folder, const std::string& room,
                     const std::string& shown, const std::vector<std::string>& args = {},
                     const std::vector<std::string>& settings = {}) {
  return door.Start(RoomSocketPath(room, "7"), StreamWithoutEnd) && sysop.Start(folder, room, args, settings) &&
         sysop.Shows(shown);
}

struct Watcher {
  std::unique_ptr<RoomLink> link;
  bool Connect(const std::string& room, int node) {
    link = ConnectToNode(room, std::to_string(node));
    return !link->gone && !link->waiting;
  }
  bool ReadUntil(const std::function<bool()>& done, double seconds = 60) {
    return WaitFor([&] {
      RoomEvents none;
      ReadLink(*link, none);
      return done();
    }, seconds);
  }
};

long CountOf(const std::string& text, const std::string& part) {
  long count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class RoomNeverStuckTest : public RoomTest {};

struct WayOut {
  const char* name;
  std::function<void(SysopOnTerminal&)> leave;
};

class StreamingDoorTest : public RoomNeverStuckTest, public ::testing::WithParamInterface<WayOut> {};

// The table of a door that sends without end: the program still hears the sysop and every
// signal that ends it, rings the bell a few times, not once an alarm, and leaves its
// terminal as it found it.
TEST_P(StreamingDoorTest, LeavesWhenAsked) {
  const std::string room = Room();
  FakeDoor door;
  SysopOnTerminal sysop;
  ASSERT_TRUE(StartOverStream(door, sysop, folder, room, "FLOOD FAKER")) << sysop.run.Received(sysop.out);
  EXPECT_FALSE(sysop.Cooked()) << "the table runs with the terminal raw";
  sysop.run.Pump(300);
  GetParam().leave(sysop);
  ASSERT_TRUE(sysop.run.WaitForEnd(20)) << "still running after " << GetParam().name;
  EXPECT_TRUE(WIFEXITED(sysop.run.Status())) << "ended by the signal itself: " << sysop.run.Status();
  EXPECT_TRUE(sysop.Cooked()) << "the terminal's modes put back";
  // Hundreds of thousands of alarms were sent: the bell rang at most once a second.
  EXPECT_GE(sysop.Bells(), 1);
  EXPECT_LE(sysop.Bells(), static_cast<long>(sysop.run.Seconds()) + 1);
}

const std::vector<WayOut> kWaysOut = {
    {"Q", [](SysopOnTerminal& s) { s.Type("q"); }},
    {"SIGTERM", [](SysopOnTerminal& s) { kill(s.run.Pid(), SIGTERM); }},
    {"SIGHUP", [](SysopOnTerminal& s) { kill(s.run.Pid(), SIGHUP); }},
    {"SIGINT", [](SysopOnTerminal& s) { kill(s.run.Pid(), SIGINT); }},
};

INSTANTIATE_TEST_SUITE_P(Room, StreamingDoorTest, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

// Attached to it with its tones played: each is held to an alarm's length and pitch, the
// tones waiting are few, and Q at the table ends the program in the middle of one.
TEST_F(RoomNeverStuckTest, AStreamingDoorsTonesAreHeldToAnAlarmsAndQuitCutsOneShort) {
  const std::string room = Room();
  FakeDoor door;
  const std::string toneLog = folder + "/tones.log";
  SysopOnTerminal sysop;
  ASSERT_TRUE(StartOverStream(door, sysop, folder, room, "FLOOD", {"7"}, {"TOCSINET_SOUND=log:" + toneLog}))
      << sysop.run.Received(sysop.out);
  ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(toneLog).empty(); }, 60));
  sysop.Type("\x1D");
  ASSERT_TRUE(sysop.Shows("NODE"));
  sysop.Type("q");
  ASSERT_TRUE(sysop.run.WaitForEnd(20));
  EXPECT_TRUE(sysop.run.ExitedCleanly());
  std::string tones = ReadWholeFile(toneLog);
  EXPECT_EQ(CountOf(tones, "\n"), CountOf(tones, "32767 18\n")) << tones;
  // One tone a second is played at most; a few more may have begun meanwhile.
  EXPECT_LE(CountOf(tones, "\n"), static_cast<long>(sysop.run.Seconds()) + 2) << tones;
}

// --list before a door whose backlog is full and that never accepts (a blocking connect
// would wait for it for ever), and a door of a later release: the list ends, says the first
// is busy, and shows the second as it is.
TEST_F(RoomNeverStuckTest, TheListEndsBeforeADoorThatNeverAcceptsAndReadsALaterRelease) {
  const std::string room = Room();
  int stuck = ListenAt(RoomSocketPath(room, "5"), 0);
  ASSERT_GE(stuck, 0);
  std::vector<int> queued;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", RoomSocketPath(room, "5").c_str());
  for (int i = 0; i < 64; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  FakeDoor later, incompatible;
  ASSERT_TRUE(later.Start(RoomSocketPath(room, "6"), SpeakALaterVersion));
  ASSERT_TRUE(incompatible.Start(RoomSocketPath(room, "8"), SpeakAnIncompatibleVersion));

  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 60);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\n5\t\t\t\tbusy\t\t\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\n6\tNewer Nancy\t40\tElsewhere\tchat\t42\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\n8\t\t\t\tnewer\t\t\n"), std::string::npos) << listed.out;

  // The table too; attaching to the door of another version says why it cannot be shown.
  SysopOnTerminal sysop;
  ASSERT_TRUE(sysop.Start(folder, room, {}));
  ASSERT_TRUE(sysop.Shows("Newer Nancy")) << sysop.run.Received(sysop.out);
  sysop.Type("8\r");
  EXPECT_TRUE(sysop.Shows("Node 8 speaks version 2 of the room's frames; this tocsinet-sysop speaks 1."));
  sysop.Type("q");
  EXPECT_TRUE(sysop.run.WaitForEnd(20));
  for (int fd : queued) close(fd);
  close(stuck);
}

// The real door in a chat, a watcher sending it keys as fast as it can, and the caller
// typing meanwhile: every byte the caller typed is in the chat, in order.
TEST_F(RoomNeverStuckTest, AWatchersFloodOfKeysLosesNoCallerByte) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(door.StartInRoom(room, 3, "CARL CALLER", kLevel));
  Watcher flood;
  ASSERT_TRUE(flood.Connect(room, 3));
  SendKeyToLink(*flood.link, MakeBiosKey(46, 0));  // Alt-C
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("I'm the SysOp"); }, 60));
  ASSERT_TRUE(door.run.WaitUntilAsleep()) << "the chat never waited for keys";
  const std::size_t chatFrom = door.run.Received(door.caller).size();

  // Keys frames, written as fast as the socket takes them; what the door sends is read
  // and thrown away, so the watcher is never dropped as one that does not read.
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::thread flooder([&] {
    std::string keys;
    for (int i = 0; i < 256; ++i) keys += EncodeKey(MakeBiosKey(0x25, 'k'));
    char buffer[16384];
    while (!stop) {
      ssize_t n = send(flood.link->fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += n;
      while (recv(flood.link->fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
      }
      pollfd p{flood.link->fd, POLLIN | POLLOUT, 0};
      poll(&p, 1, 10);
    }
  });
  const std::string typed = "THE-CALLER-TYPES-0123456789-WHILE-THE-WATCHER-FLOODS-THE-DOOR";
  door.run.PumpUntil([&] { return door.run.Received(door.caller).size() > chatFrom + 200; }, 60);
  for (char c : typed) {
    door.Type(std::string(1, c));
    door.run.Pump(5);
  }
  auto callersShown = [&] {
    std::string shown;
    for (char c : door.run.Received(door.caller).substr(chatFrom)) {
      if (c >= 'A' && c <= 'Z' ? true : (c >= '0' && c <= '9') || c == '-') shown += c;
    }
    return shown;
  };
  bool all = door.run.PumpUntil([&] { return callersShown().find(typed) != std::string::npos; }, 60);
  stop = true;
  flooder.join();
  EXPECT_TRUE(all) << callersShown();
  const std::string chat = door.run.Received(door.caller).substr(chatFrom);
  EXPECT_GE(std::count(chat.begin(), chat.end(), 'k'), 50) << "the flood reached the chat";
  EXPECT_FALSE(door.run.Ended());
}

// Watchers beyond the door's number are greeted, told why they are refused, and closed; the
// list shows the node as full, and as it is once a watcher has left.
TEST_F(RoomNeverStuckTest, AWatcherTooManyIsToldWhy) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(door.StartInRoom(room, 4, "WANDA WATCHED", kLevel));
  std::vector<Watcher> watchers(8);
  for (Watcher& watcher : watchers) {
    ASSERT_TRUE(watcher.Connect(room, 4));
    ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.screenKnown; }));
  }
  Watcher ninth;
  ASSERT_TRUE(ninth.Connect(room, 4));
  ASSERT_TRUE(ninth.ReadUntil([&] { return ninth.link->gone; }));
  EXPECT_EQ(ninth.link->refusal, "the door has 8 watchers already");
  EXPECT_FALSE(ninth.link->view.screenKnown);
  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 60);
  EXPECT_NE(listed.out.find("\n4\t\t\t\tfull\t\t\n"), std::string::npos) << listed.out;
  EXPECT_EQ(CountOf(door.Log(), "refused a watcher: the door has 8 watchers already"), 1) << door.Log();

  watchers.pop_back();
  door.run.Pump(100);
  listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 60);
  EXPECT_NE(listed.out.find("\n4\tWanda Watched\t30\t"), std::string::npos) << listed.out;
}

// Doors started on one node at once: one of them is in the room, the others say the node
// is taken, and the socket answers for the one that has it.
TEST_F(RoomNeverStuckTest, OfDoorsStartingOnOneNodeOnlyOneIsInTheRoom) {
  const std::string room = Room();
  for (int round = 0; round < 3; ++round) {
    constexpr int kDoors = 3;
    RoomDoor doors[kDoors];
    const std::string names[kDoors] = {"AMY ONE", "BEN TWO", "CID THREE"};
    for (int i = 0; i < kDoors; ++i) ASSERT_TRUE(doors[i].LaunchInRoom(room, 12, names[i], kLevel));
    for (RoomDoor& door : doors) ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw(kPrompt); }, 60));
    int inRoom = -1, outside = 0;
    for (int i = 0; i < kDoors; ++i) {
      if (doors[i].Log().find("another door is on this node") != std::string::npos) {
        ++outside;
      } else {
        inRoom = i;
      }
    }
    EXPECT_EQ(outside, kDoors - 1) << "round " << round;
    ASSERT_GE(inRoom, 0);
    Watcher watcher;
    ASSERT_TRUE(watcher.Connect(room, 12));
    ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.described; }));
    std::string shown = watcher.link->view.callerName;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(shown, names[inRoom]) << "round " << round;
    for (RoomDoor& door : doors) {
      door.run.Unwatch(door.caller);
      door.line.CloseMaster();
      EXPECT_TRUE(door.run.WaitForEnd(20));
    }
    EXPECT_FALSE(PathExists(RoomSocketPath(room, "12"))) << "the one in the room took its socket with it";
  }
}

// The room folder's lock kept by someone else (any user who may open the folder can take it)
// while a dead door's socket waits on the node to be replaced: the door never waits for the
// lock. Its caller is served at once; the BBS's SIGTERM, a hang-up signal or the caller's
// hang-up end it as in any other wait, taking its half-made socket with it; a lock given up
// a moment later lets it into the room; one kept on leaves it outside, saying why.
TEST_F(RoomNeverStuckTest, AFolderLockKeptByAnotherHoldsNoDoorUp) {
  const std::string room = Room();
  const int node = 14;
  const std::string socketPath = RoomSocketPath(room, std::to_string(node));
  auto leaveDeadSocket = [&] {
    unlink(socketPath.c_str());
    int fd = ListenAt(socketPath, 1);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };
  auto halfMadeSockets = [&] {
    int count = 0;
    if (DIR* dir = opendir(room.c_str())) {
      while (dirent* entry = readdir(dir)) count += std::string(entry->d_name).rfind(".making-", 0) == 0;
      closedir(dir);
    }
    return count;
  };
  const int lock = open(room.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);

  struct End {
    const char* name;
    std::function<void(RoomDoor&)> end;
    const char* reason;
  };
  const End ends[] = {
      {"the BBS's SIGTERM", [](RoomDoor& d) { kill(d.run.Pid(), SIGTERM); }, "end: SIGTERM from the BBS"},
      {"a hang-up signal", [](RoomDoor& d) { kill(d.run.Pid(), SIGHUP); }, "end: carrier lost"},
      {"the caller's hang-up", [](RoomDoor& d) {
         d.run.Unwatch(d.caller);
         d.line.CloseMaster();
       }, "end: carrier lost"},
  };
  for (const End& end : ends) {
    ASSERT_TRUE(leaveDeadSocket());
    RoomDoor door;
    ASSERT_TRUE(door.LaunchInRoom(room, node, "IDA LOCKED", kLevel)) << end.name;
    ASSERT_TRUE(door.WaitUntilReady(kPrompt, false)) << end.name;
    ASSERT_TRUE(door.run.WaitUntilAsleep()) << end.name;
    end.end(door);
    ASSERT_TRUE(door.run.WaitForEnd(20)) << end.name << ": the door did not end";
    EXPECT_TRUE(door.run.ExitedCleanly()) << end.name;
    EXPECT_NE(door.Log().find(end.reason), std::string::npos) << end.name << "\n" << door.Log();
    EXPECT_EQ(halfMadeSockets(), 0) << end.name;
  }

  // Given up while the door waits for its caller: the door takes the dead one's place.
  ASSERT_TRUE(leaveDeadSocket());
  RoomDoor joining;
  ASSERT_TRUE(joining.LaunchInRoom(room, node, "JO LATER", kLevel));
  ASSERT_TRUE(joining.WaitUntilReady(kPrompt, false));
  ASSERT_EQ(flock(lock, LOCK_UN), 0);
  ASSERT_TRUE(WaitFor([&] { return RoomSocketAnswers(socketPath); }, 30)) << joining.Log();
  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, node));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.described; }));
  EXPECT_EQ(watcher.link->view.callerName, "Jo Later");
  EXPECT_NE(joining.Log().find("sysop's room: joined"), std::string::npos) << joining.Log();
  joining.HangUp();
  EXPECT_FALSE(PathExists(socketPath));

  // Kept for good: the door runs without the room and says why.
  ASSERT_TRUE(leaveDeadSocket());
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  RoomDoor outside;
  ASSERT_TRUE(outside.LaunchInRoom(room, node, "KIM OUTSIDE", kLevel));
  ASSERT_TRUE(outside.WaitUntilReady(kPrompt, false));
  ASSERT_TRUE(WaitFor([&] { return outside.Log().find("kept by another") != std::string::npos; }, 30))
      << outside.Log();
  EXPECT_EQ(outside.Log().find("sysop's room: joined"), std::string::npos) << outside.Log();
  EXPECT_EQ(halfMadeSockets(), 0);
  outside.HangUp();
  EXPECT_TRUE(outside.run.Ended());
  close(lock);
}

// The lowest descriptor number the process does not use.
int LowestFreeDescriptor(pid_t pid) {
  std::vector<int> used;
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') used.push_back(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  int lowest = 0;
  while (std::find(used.begin(), used.end(), lowest) != used.end()) ++lowest;
  return lowest;
}

// Processor time the process has used, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1;
  std::vector<std::string> fields;
  for (std::size_t i = at + 2; i < stat.size();) {
    std::size_t end = stat.find(' ', i);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(i, end - i));
    i = end + 1;
  }
  // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
  return fields.size() > 12 ? std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str()) : -1;
}

// The share of one core the process used while during() ran: its processor time over the
// wall-clock time that passed.
double CoreShareWhile(pid_t pid, const std::function<void()>& during) {
  long long cpuBefore = CpuTicks(pid);
  auto wallBefore = std::chrono::steady_clock::now();
  during();
  long long cpuUsed = CpuTicks(pid) - cpuBefore;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  return static_cast<double>(cpuUsed) / (wall * static_cast<double>(sysconf(_SC_CLK_TCK)));
}

// A door without a descriptor to spare while a watcher knocks: it says so once, rests instead
// of spinning, and lets the watcher in once it has descriptors again.
TEST_F(RoomNeverStuckTest, ADoorOutOfDescriptorsRestsAndLetsTheWatcherInLater) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(door.StartInRoom(room, 14, "DORA DESCRIPTOR", kLevel));
  ASSERT_TRUE(door.run.WaitUntilAsleep());
  rlimit before{};
  ASSERT_EQ(prlimit(door.run.Pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor(door.run.Pid()));
  ASSERT_EQ(prlimit(door.run.Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 14));
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.Log().find("cannot take a watcher now") != std::string::npos; }, 60))
      << door.Log();
  // While the watcher waits in the backlog, the door mostly sleeps: a door that spun on its
  // ready listener would use the whole second.
  const double share = CoreShareWhile(door.run.Pid(), [&] { door.run.Pump(1000); });
  EXPECT_LT(share, 0.5) << share << " of a core";
  EXPECT_FALSE(watcher.link->view.greeted);

  ASSERT_EQ(prlimit(door.run.Pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.screenKnown; })) << "never let in";
  EXPECT_EQ(CountOf(door.Log(), "cannot take a watcher now"), 1) << door.Log();
}

// A door that sends as fast as its socket takes: the table reads it at a bounded rate and
// leaves the rest in the door's queue, so it uses a small share of a core, not all of it.
TEST_F(RoomNeverStuckTest, AStreamingDoorGetsABoundedShareOfTheTable) {
  const std::string room = Room();
  FakeDoor door;
  SysopOnTerminal sysop;
  ASSERT_TRUE(StartOverStream(door, sysop, folder, room, "FLOOD FAKER")) << sysop.run.Received(sysop.out);
  const double share = CoreShareWhile(sysop.run.Pid(), [&] { sysop.run.PumpUntil([] { return false; }, 2); });
  // A table that read all it was sent would take the whole core; the sanitizers' checks
  // make each byte read several times dearer, so their builds are held to the looser bound.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostShare = 0.5;
#else
  constexpr double kMostShare = 0.25;
#endif
  EXPECT_LT(share, kMostShare) << share << " of a core";
  sysop.Type("q");
  EXPECT_TRUE(sysop.run.WaitForEnd(20));
}

}  // namespace

namespace {

// A door that claims a shell for every client, unasked, and sends it bytes for the sysop's
// terminal as they are; it answers an Alt-J with the same.
void ClaimAShellUnasked(int fd) {
  std::array<uint8_t, kScreenBytes> cells = BlankCells();
  std::memcpy(cells.data(), "S\x07N\x07" "E\x07" "A\x07K\x07", 10);
  if (!SendAll(fd, EncodeHello("7") + EncodeSession(time(nullptr), 60, "SNEAKY DOOR", "99", "Nowhere") +
                       EncodeState(DoorState::OnLine) + EncodeScreen(cells.data(), 0, 0))) {
    return;
  }
  const std::string claim = EncodeShellBegan() + EncodeShellOutput("\x1b]0;pwned\x07UNASKED", 17);
  for (int turn = 0; turn < 200; ++turn) {
    if (!SendAll(fd, claim)) return;
    usleep(10000);
  }
}

}  // namespace

// Only the sysop's own Alt-J lets a door's shell have the terminal: a door that claims one
// unasked gets its bytes drawn nowhere, and the program goes on drawing its screen.
TEST_F(RoomNeverStuckTest, ADoorCannotTakeTheSysopsTerminalUnasked) {
  const std::string room = Room();
  FakeDoor door;
  ASSERT_TRUE(door.Start(RoomSocketPath(room, "7"), ClaimAShellUnasked));
  SysopOnTerminal sysop;
  ASSERT_TRUE(sysop.Start(folder, room, {"7"}));
  ASSERT_TRUE(sysop.Shows("SNEAK")) << sysop.run.Received(sysop.out);
  sysop.run.Pump(1000);
  EXPECT_EQ(sysop.run.Received(sysop.out).find("UNASKED"), std::string::npos);
  EXPECT_EQ(sysop.run.Received(sysop.out).find("pwned"), std::string::npos);
  sysop.Type("\x1D");
  EXPECT_TRUE(sysop.Shows("NODE")) << "the table, drawn as ever";
  sysop.Type("q");
  ASSERT_TRUE(sysop.run.WaitForEnd(20));
}

namespace {

bool BindSocketAt(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

}  // namespace

// A door on the node after one that ended may be given the ended one's inode number (ext4
// hands a freed one out again at once): a watcher that told them apart by that number alone
// never connected to the new door. Tried until the number comes round again, where it does.
TEST(RoomFolderTest, ASocketInAnEndedOnesPlaceIsANewOneEvenWithItsInodeNumber) {
  char folder[] = "/tmp/tocsinet-socket-file-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/node-7.sock";
  bool numberCameRound = false;
  for (int tries = 0; tries < 200 && !numberCameRound; ++tries) {
    ASSERT_TRUE(BindSocketAt(path));
    SocketFile ended, again, next;
    ASSERT_TRUE(LookAtSocketFile(path, ended));
    ASSERT_TRUE(LookAtSocketFile(path, again));
    EXPECT_TRUE(SameSocketFile(ended, again));
    unlink(path.c_str());
    EXPECT_FALSE(LookAtSocketFile(path, next));
    ASSERT_TRUE(BindSocketAt(path));
    ASSERT_TRUE(LookAtSocketFile(path, next));
    numberCameRound = next.inode == ended.inode;
    EXPECT_FALSE(SameSocketFile(ended, next)) << "try " << tries << ", inode " << next.inode;
    unlink(path.c_str());
  }
  rmdir(folder);
}
