// The sysop's room on the real binaries: doors on several nodes in one room folder, each with
// its caller on a pseudo-terminal and held in the configuration dialogue (no TOCSINET.CFG),
// watched through tocsinet-sysop --list, through tocsinet-sysop in tmux, and through a plain
// client of the test's own.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_folder.h"
#include "room/room_link.h"
#include "tests/support/door_process.h"
#include "tests/support/fake_door.h"
#include "tests/support/other_user.h"
#include "tests/support/program_on_terminal.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/tmux.h"

using namespace tocsinet;

namespace {

const std::string kSysop = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
const std::string kPrompt = "--> ";

// The door on a node of the room, its caller's security level ten times the node's number
// (each row of the list shows whose it is); joins: whether the door is to join the room (else
// it runs without it, and no socket is awaited).
bool StartNodeDoor(RoomDoor& door, const std::string& room, int node, const std::string& name, bool joins = true,
                   const std::vector<std::string>& settings = {}) {
  return door.LaunchInRoom(room, node, name, std::to_string(10 * node), settings) &&
         door.WaitUntilReady(kPrompt, joins);
}

// A client of the test's own: the room's links as the sysop's program has them.
struct Watcher {
  std::unique_ptr<RoomLink> link;
  std::vector<std::pair<int, int>> tones;
  std::vector<DoorState> states;

  bool Connect(const std::string& room, int node) {
    link = ConnectToNode(room, std::to_string(node));
    return !link->gone;
  }
  void Read() {
    RoomEvents events;
    events.tone = [this](RoomLink&, int hertz, int ticks) { tones.emplace_back(hertz, ticks); };
    events.stateChanged = [this](RoomLink& l, DoorState) { states.push_back(l.view.state); };
    ReadLink(*link, events);
  }
  bool ReadUntil(const std::function<bool()>& done, double seconds) {
    return WaitFor([&] {
      Read();
      return done();
    }, seconds);
  }
  // A row of the door's screen as UTF-8, trailing blanks dropped.
  std::string Row(int row) const { return ScreenRowText(link->view.cells.data(), row); }
  bool ScreenShows(const std::string& text) const {
    for (int row = 0; row < kScreenRows; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// tocsinet-sysop in the tmux window.
class Tmux : public TmuxWindow {
 public:
  using TmuxWindow::TmuxWindow;
  bool Start(const std::string& room, const std::string& args, const std::string& sound = "none") {
    return StartCommand("env TOCSINET_ROOM=" + room + " TOCSINET_SOUND=" + sound + " TERM=xterm-256color " + kSysop +
                        " " + args);
  }
};

class RoomEndToEndTest : public RoomTest {};

TEST_F(RoomEndToEndTest, ThreeNodesListedAttachedChattedWithAndLeft) {
  const std::string room = Room();
  RoomDoor doors[3];
  const char* names[3] = {"ALICE LIDDELL", "BOB BROWN", "CAROL DANVERS"};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StartNodeDoor(doors[i], room, i + 1, names[i])) << "node " << i + 1;

  // The list for scripts.
  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 30);
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < listed.out.size();) {
    std::size_t end = listed.out.find('\n', at);
    lines.push_back(listed.out.substr(at, end - at));
    at = end == std::string::npos ? listed.out.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << listed.out;
  EXPECT_EQ(lines[0], "NODE\tCALLER\tLEVEL\tLOCATION\tSTATE\tLEFT\tSINCE");
  const char* shown[3] = {"Alice Liddell", "Bob Brown", "Carol Danvers"};
  for (int i = 0; i < 3; ++i) {
    std::string start = std::to_string(i + 1) + "\t" + shown[i] + "\t" + std::to_string(10 * (i + 1)) + "\t\ton-line\t60\t";
    EXPECT_EQ(lines[static_cast<std::size_t>(i + 1)].rfind(start, 0), 0u) << lines[static_cast<std::size_t>(i + 1)];
    EXPECT_EQ(lines[static_cast<std::size_t>(i + 1)].size(), start.size() + 8) << "SINCE is HH:MM:SS";
  }

  // Node 2 attached at once: the pane is the door's screen, cell for cell.
  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 2));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.screenKnown; }, 60));
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.Start(room, "2"));
  ASSERT_TRUE(tmux.PaneShows("Bob Brown"));
  std::vector<std::string> pane = tmux.Pane();
  ASSERT_GE(pane.size(), 25u);
  watcher.Read();
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(pane[static_cast<std::size_t>(row)], watcher.Row(row)) << "row " << row;
  }

  // Alt-C there is the sysop's Alt-C on node 2: its caller sees the chat, the others do not.
  tmux.Keys("Escape c");
  ASSERT_TRUE(doors[1].run.PumpUntil([&] { return doors[1].CallerSaw("Sysop Chat Mode Entered"); }, 60));
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::Chat; }, 60));
  ASSERT_TRUE(tmux.PaneShows("I'm the SysOp"));
  // The chat throws away the keys typed before it, just after that line: the sysop types
  // once the door waits for keys.
  ASSERT_TRUE(doors[1].run.WaitUntilAsleep());
  tmux.Literal("hello caller");
  EXPECT_TRUE(doors[1].run.PumpUntil([&] { return doors[1].CallerSaw("hello caller"); }, 60));

  // The caller's escape sequences reach the sysop's terminal as cells, never as escapes:
  // no clearing of the screen, no title, no colours of the caller's choosing.
  doors[1].Type("\x1B[2J\x1B]0;pwned\x07\x1B[31mred text");
  ASSERT_TRUE(tmux.PaneShows("red text"));
  EXPECT_TRUE(tmux.PaneShows("I'm the SysOp", 1)) << tmux.PaneText();
  EXPECT_EQ(tmux.Title().find("pwned"), std::string::npos);

  // Ctrl-] is the table again, never a key for the door; the chat goes on meanwhile.
  tmux.Keys("C-]");
  ASSERT_TRUE(tmux.PaneShows("NODE  CALLER")) << tmux.PaneText();
  EXPECT_TRUE(tmux.PaneShows("chat")) << tmux.PaneText();
  for (const char* name : shown) EXPECT_NE(tmux.PaneText().find(name), std::string::npos) << name;
  doors[1].run.Pump(200);
  EXPECT_FALSE(doors[1].CallerSaw("Sysop Chat Mode Ended"));
  for (RoomDoor& door : doors) EXPECT_FALSE(door.CallerSaw(std::string(1, '\x1D')));
  EXPECT_FALSE(doors[0].CallerSaw("Sysop Chat Mode Entered"));
  EXPECT_FALSE(doors[2].CallerSaw("Sysop Chat Mode Entered"));

  // Every door takes its socket with it when its caller hangs up.
  for (RoomDoor& door : doors) {
    door.run.Unwatch(door.caller);
    door.line.CloseMaster();
    EXPECT_TRUE(door.run.WaitForEnd(20));
    EXPECT_FALSE(PathExists(door.socket));
  }
  EXPECT_TRUE(tmux.PaneShows("No door is in the room.")) << tmux.PaneText();
}

TEST_F(RoomEndToEndTest, TheAttachedDoorsLastPictureStaysUntilAKey) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 4, "DAVE DOE"));
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.Start(room, "4"));
  ASSERT_TRUE(tmux.PaneShows("Path And Filename"));
  tmux.Keys("Escape x");  // Alt-X through the room ends the door
  ASSERT_TRUE(door.run.WaitForEnd(20));
  EXPECT_FALSE(PathExists(door.socket));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(tmux.PaneShows("Returning to BBS", 1)) << tmux.PaneText();
  tmux.Keys("Space");
  EXPECT_TRUE(tmux.PaneShows("The door on node 4 has ended.")) << tmux.PaneText();
}

TEST_F(RoomEndToEndTest, TheAlarmSoundsWhereTheSysopIs) {
  const std::string room = Room();
  RoomDoor quiet;
  ASSERT_TRUE(StartNodeDoor(quiet, room, 1, "QUIET CALLER"));
  // The table, with its tones in a log, and a table whose sound is the bell.
  Tmux logged(folder);
  const std::string toneLog = folder + "/tones.log";
  ASSERT_TRUE(logged.Start(room, "", "log:" + toneLog));
  ASSERT_TRUE(logged.PaneShows("Quiet Caller", 60));
  Pty bellTerminal;
  ASSERT_TRUE(bellTerminal.Open());
  ProgramLaunch bellLaunch = SysopLaunch(folder, room, {}, {"TERM=xterm"});
  bellLaunch.input = bellLaunch.output = bellTerminal.slave;
  bellLaunch.controllingTerminal = true;
  ProgramRun bell;
  ASSERT_TRUE(bell.Start(bellLaunch));
  TerminalScreen bellScreen;
  int bellOut = bell.Watch(bellTerminal.master, &bellScreen);
  ASSERT_TRUE(bell.PumpUntil([&] { return bell.Received(bellOut).find("Quiet") != std::string::npos; }, 60));

  // A door whose caller is on the alert list: its internal noise maker's 30 tones.
  RoomDoor alarming;
  alarming.folder.Write("TOCSINET.CFG", "Tocsinet Version 1.10 Configuration File\r\n;\r\nINTERNAL\r\n");
  // A door's alarm starts within milliseconds of its start. A long list ahead of the
  // caller's entry gives the test the moment it needs to hold the door until both tables
  // have connected to it.
  std::string alertList;
  for (int i = 0; i < 400000; ++i) alertList += "SOMEONE NUMBER " + std::to_string(i) + ",\r\n";
  alarming.folder.Write("ALERT.LST", alertList + "ALL\r\n");
  alarming.folder.Write("DORINFO1.DEF", "MY BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nERIN\r\nEAGER\r\n"
                                        "Springfield\r\n1\r\n100\r\n60\r\n");
  alarming.folder.Write("PAGESTAT.RA", std::string(1, '\0'));
  ASSERT_TRUE(alarming.line.Open() && alarming.console.Open());
  alarming.folder.Write("DOOR.SYS", NodeDoorSys(7, "ERIN EAGER", "70"));
  ProgramLaunch launch = DoorLaunch(alarming.folder.Path());
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none", "TOCSINET_LOG=none",
                        "TOCSINET_ROOM=" + room, "RA=" + alarming.folder.Path()};
  launch.input = launch.output = alarming.line.slave;
  ASSERT_TRUE(alarming.run.Start(launch));
  alarming.line.CloseSlave();
  alarming.caller = alarming.run.Watch(alarming.line.master);
  const std::string socket = RoomSocketPath(room, "7");
  // Looked for without a pause between looks: the door is stopped as soon after its socket
  // appears as the test can, well before the long list has been read.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PathExists(socket) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(PathExists(socket));
  kill(alarming.run.Pid(), SIGSTOP);
  // Each table lists the node as soon as it has connected, before the door greets it.
  auto listsNode = [](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& row) { return row.rfind(" 7 ", 0) == 0 || row == " 7"; });
  };
  EXPECT_TRUE(WaitFor([&] { return listsNode(logged.Pane()); }, 60)) << logged.PaneText();
  EXPECT_TRUE(bell.PumpUntil([&] { return listsNode(bellScreen.Rows()); }, 60));
  kill(alarming.run.Pid(), SIGCONT);
  ASSERT_TRUE(alarming.run.WaitForEnd(120)) << alarming.run.Received(alarming.caller);
  ASSERT_TRUE(alarming.CallerSaw("Alerting The Sysop")) << alarming.run.Received(alarming.caller);

  std::string tones;
  WaitFor([&] {
    tones = ReadWholeFile(toneLog);
    return std::count(tones.begin(), tones.end(), '\n') >= 30;
  }, 60);
  EXPECT_EQ(std::count(tones.begin(), tones.end(), '\n'), 30) << tones;
  bell.Pump(500);
  const std::string& drawn = bell.Received(bellOut);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\a'), 1) << "one BEL for the one alarm";
  bell.Kill();
}

TEST_F(RoomEndToEndTest, AWatcherThatNeverReadsIsDroppedAndTheCallerNeverWaits) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 3, "FRANK FAST"));
  // It asks for the chat, then reads nothing more, ever.
  Watcher stuck;
  ASSERT_TRUE(stuck.Connect(room, 3));
  int small = 4096;
  setsockopt(stuck.link->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  SendKeyToLink(*stuck.link, MakeBiosKey(46, 0));
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("I'm the SysOp"); }, 60));
  // The chat throws away what the caller typed before it, just after that line: the caller
  // types once the door waits for keys.
  ASSERT_TRUE(door.run.WaitUntilAsleep()) << "the chat never waited for keys";
  // A caller typing line after line scrolls the screen: every update goes to the watcher,
  // until the door drops it (seen from here as the door's end of the stream closing, with
  // what it sent still unread). Every line is echoed meanwhile. Updates go at most 30 a
  // second whatever the caller types, so the number of lines it takes is the door's speed:
  // the bound is far beyond any.
  auto dropped = [&] {
    pollfd p{stuck.link->fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
  };
  int line = 0;
  for (; line < 30000 && !dropped(); ++line) {
    // Each line unlike the one before, so that every scroll changes every cell.
    std::string last = "line " + std::to_string(line) + " ";
    door.Type(last + std::string(60, static_cast<char>('a' + line % 26)) + "\r");
    ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw(last); }, 60)) << "no echo of line " << line;
  }
  EXPECT_TRUE(dropped()) << "still attached after " << line << " lines";
  EXPECT_FALSE(door.run.Ended());
}

TEST_F(RoomEndToEndTest, AStaleSocketIsReplacedAndShownAsGone) {
  const std::string room = Room();
  // Sockets left by doors killed with SIGKILL: bound, then their door gone.
  for (int node : {5, 6}) {
    int fd = ListenAt(RoomSocketPath(room, std::to_string(node)), 1);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 5, "GINA GREEN"));
  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 5));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.described; }, 60));
  EXPECT_EQ(watcher.link->view.callerName, "Gina Green");
  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 30);
  EXPECT_NE(listed.out.find("\n5\tGina Green\t50\t\ton-line\t60\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\n6\t\t\t\tgone\t\t\n"), std::string::npos) << listed.out;

  // A door killed by a fault takes its socket with it too; SIGKILL leaves it for the next.
  kill(door.run.Pid(), SIGABRT);
  EXPECT_TRUE(door.run.WaitForEnd(20));
  EXPECT_FALSE(PathExists(door.socket));
}

TEST_F(RoomEndToEndTest, TheSocketGoesOnEveryWayOut) {
  const std::string room = Room();
  struct WayOut {
    const char* name;
    std::function<void(RoomDoor&)> end;
  };
  const std::vector<WayOut> ways = {
      {"the BBS's SIGTERM", [](RoomDoor& d) { kill(d.run.Pid(), SIGTERM); }},
      {"a hang-up signal", [](RoomDoor& d) { kill(d.run.Pid(), SIGHUP); }},
      {"Alt-X from the room", [&room](RoomDoor& d) {
         Watcher w;
         if (w.Connect(room, d.node)) SendKeyToLink(*w.link, MakeBiosKey(45, 0));
         d.run.WaitForEnd(20);
       }},
  };
  int node = 10;
  for (const WayOut& way : ways) {
    RoomDoor door;
    ASSERT_TRUE(StartNodeDoor(door, room, node++, "HANK HILL")) << way.name;
    EXPECT_EQ(PathExists(door.socket), true);
    struct stat st {};
    ASSERT_EQ(stat(door.socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << way.name;
    way.end(door);
    EXPECT_TRUE(door.run.WaitForEnd(20)) << way.name;
    EXPECT_FALSE(PathExists(door.socket)) << way.name;
  }
}

TEST_F(RoomEndToEndTest, OnlyTheDoorsUserRootOrTheRoomsGroupGetIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const std::string room = Room();
  constexpr gid_t kRoomGroup = 4321;
  constexpr uid_t kOtherUser = 54321;
  ASSERT_EQ(chown(room.c_str(), 0, kRoomGroup), 0);
  // Reachable by anyone for this test (never by default), so only the peer check stands.
  ASSERT_EQ(chmod(room.c_str(), 0775), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 8, "IVY IVES"));
  ASSERT_EQ(chmod(door.socket.c_str(), 0666), 0);

  // A child of another user connects and says whether it was greeted.
  auto greetedAs = [&](gid_t group) {
    pid_t child = fork();
    if (child == 0) {
      if (!Become({kOtherUser, group, {group}})) _exit(3);
      auto link = ConnectToNode(room, "8");
      if (link->gone) _exit(4);
      for (int i = 0; i < 200 && !link->gone && !link->view.greeted; ++i) {
        RoomEvents none;
        ReadLink(*link, none);
        usleep(10000);
      }
      _exit(link->view.greeted ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(greetedAs(kOtherUser), 1) << "another user, not in the room's group";
  EXPECT_EQ(greetedAs(kRoomGroup), 0) << "a member of the room's group";
  door.run.Pump(200);
  EXPECT_NE(door.Log().find("refused a client of user 54321"), std::string::npos) << door.Log();
}

TEST_F(RoomEndToEndTest, AFolderOfAnotherUserOrWritableByOthersIsNotUsed) {
  const std::string room = Room();
  ASSERT_EQ(chmod(room.c_str(), 0777), 0);
  RoomDoor door;
  EXPECT_TRUE(StartNodeDoor(door, room, 9, "JACK JONES", false)) << "the door runs on without the room";
  EXPECT_FALSE(PathExists(door.socket));
  EXPECT_NE(door.Log().find("writable by others"), std::string::npos) << door.Log();

  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, folder + "/nowhere", {"--list"}), 30);
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.err.find("does not exist"), std::string::npos) << listed.err;
}

}  // namespace

// Alt-J from tocsinet-sysop runs the sysop's shell there, on a terminal of its own: its output
// in the sysop's pane, the pane's keys and size in it. The door serves the room meanwhile (the
// list says "shell"), a watcher's keys are dropped with a notice instead of reaching the door
// once the shell has ended, and the caller is told as ever.
TEST_F(RoomEndToEndTest, AltJFromTheSysopsTableRunsTheShellThere) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 5, "ERIN ERSKINE", true, {"COMSPEC=/bin/sh", "PS1=relay$ "}));
  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 5));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.screenKnown; }, 60));
  Tmux tmux(folder);
  ASSERT_TRUE(tmux.Start(room, "5"));
  ASSERT_TRUE(tmux.PaneShows("Path And Filename"));

  tmux.Keys("Escape j");
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("The Sysop has shelled to DOS..."); }, 60));
  ASSERT_TRUE(tmux.PaneShows("relay$")) << tmux.PaneText();
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::Shell; }, 60));

  // The list is answered while the shell runs, with the node's caller and its state.
  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 30);
  EXPECT_NE(listed.out.find("5\tErin Erskine\t50\t\tshell\t"), std::string::npos) << listed.out;

  // Keys sent to the door by another watcher meanwhile are dropped, and it is told so.
  const uint32_t noticesBefore = watcher.link->view.notices;
  for (char c : std::string("exit\r")) SendKeyToLink(*watcher.link, static_cast<uint8_t>(c));
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.notices != noticesBefore; }, 60));
  EXPECT_NE(watcher.link->view.notice.find("dropped"), std::string::npos) << watcher.link->view.notice;

  // The shell's output is in the pane, sized as the pane is; none of it on the door's console.
  tmux.Literal("echo relay-$((6*7)); stty size");
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.PaneShows("relay-42")) << tmux.PaneText();
  EXPECT_TRUE(tmux.PaneShows("25 80")) << tmux.PaneText();
  tmux.Literal("echo hi; exit");
  tmux.Keys("Enter");
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("The Sysop has Returned from DOS"); }, 60));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::OnLine; }, 60));
  // The door's own screen again, as it is now: its notice under the shell's heading, and
  // the question it was asking drawn again after it (over the shell's "Type EXIT" line).
  ASSERT_TRUE(tmux.PaneShows("Sysop DOS Shell Function:")) << tmux.PaneText();
  ASSERT_TRUE(tmux.PaneShows("The Sysop has Returned from DOS")) << tmux.PaneText();
  ASSERT_TRUE(tmux.PaneShows("Path And Filename To Your Noise Maker")) << tmux.PaneText();
  EXPECT_FALSE(tmux.PaneShows("relay$", 0.2)) << tmux.PaneText();
  EXPECT_EQ(door.run.Received(door.screen).find("relay-42"), std::string::npos);

  // Nothing typed during the shell reached the door after it: its prompt waits, empty.
  ASSERT_TRUE(door.run.WaitUntilAsleep());
  door.run.Pump(300);
  watcher.Read();
  EXPECT_FALSE(watcher.ScreenShows("exit"));
  EXPECT_FALSE(tmux.PaneShows("exit", 0.2)) << tmux.PaneText();
  EXPECT_FALSE(PathExists(door.folder.Path() + "/TOCSINET.CFG"));
  EXPECT_EQ(door.Log().find("TOCSINET.CFG"), std::string::npos) << door.Log();
}

// A sysop whose connection goes in the middle of the shell (the ssh session dropped, the
// program killed) leaves no shell behind: it is hung up as a terminal's is, and the door
// goes on with its caller.
TEST_F(RoomEndToEndTest, TheShellOfASysopWhoHasGoneIsHungUp) {
  const std::string room = Room();
  RoomDoor door;
  ASSERT_TRUE(StartNodeDoor(door, room, 6, "FRED FROST", true, {"COMSPEC=/bin/sh", "PS1=relay$ "}));
  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 6));
  {
    Tmux tmux(folder);
    ASSERT_TRUE(tmux.Start(room, "6"));
    ASSERT_TRUE(tmux.PaneShows("Path And Filename"));
    tmux.Keys("Escape j");
    ASSERT_TRUE(tmux.PaneShows("relay$")) << tmux.PaneText();
    ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::Shell; }, 60));
  }  // the sysop's tmux, and tocsinet-sysop in it, gone
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("The Sysop has Returned from DOS"); }, 60));
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::OnLine; }, 60));
  EXPECT_FALSE(door.run.Ended());
}

// The noise maker is a child too: the room is served while it runs, the list shows the
// node alarming with its caller (never an unexplained "busy"), and a watcher's keys are
// dropped with a notice instead of waiting for the door.
TEST_F(RoomEndToEndTest, TheRoomIsServedWhileTheNoiseMakerRuns) {
  const std::string room = Room();
  RoomDoor door;
  door.folder.Write("TOCSINET.CFG", "Tocsinet Version 1.10 Configuration File\r\n;\r\n"
                                    "until [ -e go ]; do sleep 0.05; done\r\n");
  door.folder.Write("ALERT.LST", "ALL\r\n");
  door.folder.Write("DORINFO1.DEF", "MY BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nGRACE\r\nGREEN\r\n"
                                    "Springfield\r\n1\r\n80\r\n60\r\n");
  door.folder.Write("PAGESTAT.RA", std::string(1, '\0'));
  door.folder.Write("DOOR.SYS", NodeDoorSys(8, "GRACE GREEN", "80"));
  ASSERT_TRUE(door.line.Open());
  ProgramLaunch launch = DoorLaunch(door.folder.Path());
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=none", "TOCSINET_SOUND=none", "TOCSINET_LOG=none",
                        "TOCSINET_ROOM=" + room, "RA=" + door.folder.Path(), "COMSPEC=/bin/sh"};
  launch.input = launch.output = door.line.slave;
  ASSERT_TRUE(door.run.Start(launch));
  door.line.CloseSlave();
  door.caller = door.run.Watch(door.line.master);
  const std::string socket = RoomSocketPath(room, "8");
  ASSERT_TRUE(door.run.PumpUntil([&] { return PathExists(socket); }, 60));

  Watcher watcher;
  ASSERT_TRUE(watcher.Connect(room, 8));
  ASSERT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state == DoorState::Own && watcher.link->view.ownState == "alarm"; }, 60))
      << door.run.Received(door.caller);
  CapturedRun listed = RunCapturingOutput(SysopLaunch(folder, room, {"--list"}), 30);
  EXPECT_NE(listed.out.find("\n8\tGRACE GREEN\t80\tSpringfield\talarm\t"), std::string::npos) << listed.out;

  SendKeyToLink(*watcher.link, 'x');
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.notices > 0; }, 60));
  EXPECT_NE(watcher.link->view.notice.find("dropped"), std::string::npos) << watcher.link->view.notice;

  door.folder.Write("go", "");
  EXPECT_TRUE(watcher.ReadUntil([&] { return watcher.link->view.state != DoorState::Own; }, 60));
  door.run.Unwatch(door.caller);
  door.line.CloseMaster();
  EXPECT_TRUE(door.run.WaitForEnd(60));
}
