// The room as a live board runs it, on the real binaries and users of their own: a `bbs`
// user runs every door through the wrapper a BBS calls, a `sysop` user watches in tmux with
// tocsinet-sysop and tocsinet-console, both in the group that owns the room folder (made as
// the package makes its own: 2770 root:GROUP), and a third user outside that group sees and
// types into nothing. The users and their group are made for the test and removed after it,
// a failed test included; the suite runs as root, and the test is skipped otherwise.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_folder.h"
#include "tests/support/door_process.h"
#include "tests/support/other_user.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

using namespace tocsinet;

namespace {

// The example door on the kit: it waits for its caller's answer for as long as the test
// needs a door on line (Tocsinet itself, configured, would be back at the BBS at once).
const std::string kDoor = TOCSINET_KIT_DOOR;
const std::string kSysop = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
const std::string kConsole = TOCSINET_BINARY_DIR "/sysop/tocsinet-console";
const std::string kWrapper = TOCSINET_SOURCE_DIR "/examples/wrappers/tocsinet-door";
const std::string kPrompt = "(Y/N)? ";

// A command of the system's own (useradd and its kind), its status.
int System(const std::vector<std::string>& command) {
  ProgramLaunch launch;
  launch.program = command[0];
  launch.args.assign(command.begin() + 1, command.end());
  return RunCapturingOutput(launch, 60).status;
}

// A user of the test's own, named so that no user of the machine is one.
struct TestUser {
  std::string name;
  Identity who{0, 0, {}};
  bool Look() {
    const passwd* pw = getpwnam(name.c_str());
    if (pw == nullptr) return false;
    who.uid = pw->pw_uid;
    who.gid = pw->pw_gid;
    who.groups = {pw->pw_gid};
    return true;
  }
  // "setpriv ... --" to run a command line as this user, with the user's groups.
  std::string Prefix() const {
    return "setpriv --reuid=" + std::to_string(who.uid) + " --regid=" + std::to_string(who.gid) + " --init-groups -- ";
  }
};

// A door started as a BBS starts it: the wrapper, run as the bbs user in the door's folder,
// with the node's DOOR.SYS and the caller on a pseudo-terminal; no console but the room.
bool StartBoardDoor(RoomDoor& door, const TestUser& bbs, const std::string& room, int node, const std::string& name) {
  door.node = node;
  door.socket = RoomSocketPath(room, std::to_string(node));
  door.folder.Write("DOOR.SYS", NodeDoorSys(node, name, std::to_string(10 * node)));
  if (chown(door.folder.Path().c_str(), bbs.who.uid, bbs.who.gid) != 0 || !door.line.Open()) return false;
  ProgramLaunch launch;
  launch.program = "/usr/bin/setpriv";
  launch.args = {"--reuid=" + std::to_string(bbs.who.uid), "--regid=" + std::to_string(bbs.who.gid), "--init-groups",
                 "--", kWrapper, "DOOR.SYS"};
  launch.folder = door.folder.Path();
  launch.environment = {"TOCSINET_BIN=" + kDoor, "TOCSINET_DIR=" + door.folder.Path(), "TOCSINET_LINE=stdio",
                        "TOCSINET_SOUND=none", "TOCSINET_LOG=" + door.folder.Path() + "/door.log",
                        "TOCSINET_ROOM=" + room, "COMSPEC=/bin/sh", "PS1=board$ "};
  launch.input = launch.output = door.line.slave;
  if (!door.run.Start(launch)) return false;
  door.line.CloseSlave();
  door.caller = door.run.Watch(door.line.master);
  return door.WaitUntilReady(kPrompt, true);
}

class LiveBoardTest : public FolderTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the board's users";
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::string tag = std::to_string(getpid() % 100000);
    group_ = "tsnroom" + tag;
    bbs_.name = "tsnbbs" + tag;
    sysop_.name = "tsnsysop" + tag;
    outsider_.name = "tsnout" + tag;
    ASSERT_EQ(System({"/usr/sbin/groupadd", group_}), 0);
    madeGroup_ = true;
    for (TestUser* user : {&bbs_, &sysop_}) {
      ASSERT_EQ(System({"/usr/sbin/useradd", "-M", "-N", "-g", group_, "-d", "/", "-s", "/bin/sh", user->name}), 0);
      made_.push_back(user->name);
      ASSERT_TRUE(user->Look());
    }
    ASSERT_EQ(System({"/usr/sbin/useradd", "-M", "-U", "-d", "/", "-s", "/bin/sh", outsider_.name}), 0);
    made_.push_back(outsider_.name);
    ASSERT_TRUE(outsider_.Look());
    const group* gr = getgrnam(group_.c_str());
    ASSERT_NE(gr, nullptr);
    room_ = folder + "/run";
    ASSERT_EQ(mkdir(room_.c_str(), 0700), 0);
    ASSERT_EQ(chown(room_.c_str(), 0, gr->gr_gid), 0);
    ASSERT_EQ(chmod(room_.c_str(), 02770), 0);
  }
  void TearDown() override {
    for (const std::string& name : made_) System({"/usr/sbin/userdel", "-f", name});
    if (madeGroup_) System({"/usr/sbin/groupdel", group_});
  }
  // A sysop's program in a window, run as the sysop with the room and no sound.
  std::string AsSysop(const std::string& program, const std::string& args) const {
    return sysop_.Prefix() + "env TOCSINET_ROOM=" + room_ + " TOCSINET_SOUND=none TERM=xterm-256color " + program +
           " " + args;
  }
  std::string Subfolder(const std::string& name) {
    std::string path = folder + "/" + name;
    mkdir(path.c_str(), 0755);
    return path;
  }

  std::string group_, room_;
  TestUser bbs_, sysop_, outsider_;
  std::vector<std::string> made_;
  bool madeGroup_ = false;
};

TEST_F(LiveBoardTest, TwoUsersThroughTheGroupAsTheBoardRunsIt) {
  RoomDoor doors[3];
  const char* names[3] = {"ALICE LIDDELL", "BOB BROWN", "CAROL DANVERS"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(StartBoardDoor(doors[i], bbs_, room_, i + 1, names[i]))
        << "node " << i + 1 << ": " << doors[i].run.Received(doors[i].caller) << doors[i].Log();
  }

  // The sysop's table: three nodes, each with its caller and state.
  CapturedRun listed = RunAs(sysop_.who, kSysop, {"--list"}, {"TOCSINET_ROOM=" + room_});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const char* shown[3] = {"Alice Liddell", "Bob Brown", "Carol Danvers"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(listed.out.find(std::to_string(i + 1) + "\t" + shown[i] + "\t" + std::to_string(10 * (i + 1)) +
                              "\t\ton-line\t"),
              std::string::npos)
        << listed.out;
  }
  TmuxWindow table(Subfolder("table"));
  ASSERT_TRUE(table.StartCommand(AsSysop(kSysop, "")));
  ASSERT_TRUE(table.PaneShows("NODE  CALLER")) << table.PaneText();
  for (const char* name : shown) EXPECT_TRUE(table.PaneShows(name)) << table.PaneText();

  // The console on node 2 shows node 2's door, and only it.
  const std::string consoleFolder = Subfolder("console");
  TmuxWindow console(consoleFolder);
  ASSERT_TRUE(console.StartCommand("stty -a > " + consoleFolder + "/before.txt; " + AsSysop(kConsole, "2") +
                                   "; echo status $? > " + consoleFolder + "/status.txt; stty -a > " +
                                   consoleFolder + "/after.txt"));
  ASSERT_TRUE(console.PaneShows("Bob Brown")) << console.PaneText();
  ASSERT_TRUE(console.PaneShows("(Y/N)?")) << console.PaneText();
  EXPECT_EQ(console.PaneText().find("Alice"), std::string::npos) << console.PaneText();
  EXPECT_EQ(console.PaneText().find("Carol"), std::string::npos) << console.PaneText();

  // Alt-C: a chat both ways, and the table says so.
  RoomDoor& bob = doors[1];
  console.Keys("Escape c");
  ASSERT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("Sysop Chat Mode Entered"); }, 60)) << bob.Log();
  ASSERT_TRUE(console.PaneShows("I'm the SysOp")) << console.PaneText();
  ASSERT_TRUE(bob.run.WaitUntilAsleep());
  console.Literal("hello caller");
  EXPECT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("hello caller"); }, 60));
  bob.Type("hello sysop");
  EXPECT_TRUE(console.PaneShows("hello sysop")) << console.PaneText();
  EXPECT_TRUE(table.PaneShows("chat")) << table.PaneText();
  console.Literal("bye");
  ASSERT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("bye"); }, 60));
  console.Keys("Escape");
  ASSERT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("Chat Mode Ended"); }, 60))
      << bob.run.Received(bob.caller);

  // Alt-J from the console: the shell is the door's user's, in the console's pane; the table
  // says "shell" meanwhile, and keys another sysop's window sends the door then are dropped.
  ASSERT_TRUE(bob.run.WaitUntilAsleep());
  const std::size_t beforeShell = bob.run.Received(bob.caller).size();
  console.Keys("Escape j");
  ASSERT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("The Sysop has shelled to DOS..."); }, 60));
  ASSERT_TRUE(console.PaneShows("board$")) << console.PaneText();
  EXPECT_TRUE(table.PaneShows("shell")) << table.PaneText();
  listed = RunAs(sysop_.who, kSysop, {"--list"}, {"TOCSINET_ROOM=" + room_});
  EXPECT_NE(listed.out.find("2\tBob Brown\t20\t\tshell\t"), std::string::npos) << listed.out;
  TmuxWindow other(Subfolder("other"));
  ASSERT_TRUE(other.StartCommand(AsSysop(kSysop, "2")));
  ASSERT_TRUE(other.PaneShows("Type EXIT to return to door")) << other.PaneText();
  other.Literal("typed-in-shell");
  other.Keys("Enter");
  console.Literal("id -un");
  console.Keys("Enter");
  EXPECT_TRUE(console.PaneShows("\n" + bbs_.name + "\n")) << console.PaneText();
  console.Literal("exit");
  console.Keys("Enter");
  ASSERT_TRUE(bob.run.PumpUntil([&] { return bob.CallerSaw("The Sysop has Returned from DOS"); }, 60));
  ASSERT_TRUE(console.PaneShows("The Sysop has Returned from DOS")) << console.PaneText();
  ASSERT_TRUE(bob.run.WaitUntilAsleep());
  bob.run.Pump(300);
  EXPECT_EQ(bob.run.Received(bob.caller).find("typed-in-shell", beforeShell), std::string::npos)
      << bob.run.Received(bob.caller).substr(beforeShell);
  EXPECT_FALSE(console.PaneShows("typed-in-shell", 0.2)) << console.PaneText();
  // Any key answers the door's question: it still waits for one.
  EXPECT_FALSE(bob.CallerSaw("Your line")) << bob.run.Received(bob.caller).substr(beforeShell);
  EXPECT_FALSE(bob.run.Ended());

  // The caller hangs up: the door ends and its socket goes; the console keeps the last
  // picture until a key, then waits for node 2's next caller.
  bob.HangUp();
  ASSERT_TRUE(bob.run.Ended());
  EXPECT_FALSE(PathExists(bob.socket));
  console.Keys("Space");
  ASSERT_TRUE(console.PaneShows("Waiting for a caller on node 2...")) << console.PaneText();

  // A door killed outright leaves the console's terminal as it was, and the console follows
  // the next door on the node.
  RoomDoor dave, erin;
  ASSERT_TRUE(StartBoardDoor(dave, bbs_, room_, 2, "DAVE DOE")) << dave.Log();
  ASSERT_TRUE(console.PaneShows("Dave Doe"))
      << console.PaneText() << dave.Log() << "\nthe room:\n"
      << RunAs(sysop_.who, kSysop, {"--list"}, {"TOCSINET_ROOM=" + room_}).out;
  const std::string paneTerminal = console.PaneTerminal();
  ASSERT_FALSE(paneTerminal.empty());
  const std::string modesBefore = TerminalModes(paneTerminal);
  ASSERT_FALSE(modesBefore.empty());
  kill(dave.run.Pid(), SIGKILL);
  ASSERT_TRUE(dave.run.WaitForEnd(20));
  ASSERT_TRUE(StartBoardDoor(erin, bbs_, room_, 2, "ERIN ERSKINE")) << erin.Log();
  ASSERT_TRUE(console.PaneShows("Erin Erskine")) << console.PaneText();
  EXPECT_EQ(TerminalModes(paneTerminal), modesBefore);
  console.Literal("y");
  EXPECT_TRUE(erin.run.PumpUntil([&] { return erin.CallerSaw("Your line"); }, 60)) << erin.run.Received(erin.caller);
  console.Keys("C-]");
  ASSERT_TRUE(WaitFor([&] { return PathExists(consoleFolder + "/after.txt"); }, 60));
  ASSERT_TRUE(WaitFor([&] { return ReadFile("console/status.txt") == "status 0\n"; }, 60))
      << ReadFile("console/status.txt");
  ASSERT_TRUE(WaitFor([&] { return !ReadFile("console/after.txt").empty(); }, 60));
  EXPECT_FALSE(ReadFile("console/before.txt").empty());
  EXPECT_EQ(ReadFile("console/after.txt"), ReadFile("console/before.txt"));

  // A user outside the group sees no door and types into none, and is told why.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list"}, std::vector<std::string>{"1"}}) {
    CapturedRun run = RunAs(outsider_.who, kSysop, args, {"TOCSINET_ROOM=" + room_, "TOCSINET_SOUND=none"});
    EXPECT_NE(run.status, 0) << args[0] << ": " << run.out << run.err;
    EXPECT_NE(run.err.find(room_ + ": permission denied: "), std::string::npos) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("is not in its group"), std::string::npos) << args[0] << ": " << run.err;
    EXPECT_EQ(run.out.find("Alice"), std::string::npos) << run.out;
  }
  TmuxWindow outside(Subfolder("outside"));
  ASSERT_TRUE(outside.StartCommand(outsider_.Prefix() + "env TOCSINET_ROOM=" + room_ +
                                   " TOCSINET_SOUND=none TERM=xterm-256color " + kConsole + " 1; echo status $?"));
  // The console waits for the room to be readable, saying why it is not.
  ASSERT_TRUE(outside.PaneShows("run: permission denied: " + outsider_.name + " is not in its")) << outside.PaneText();
  EXPECT_TRUE(outside.PaneShows("Waiting for a caller on node 1...", 1)) << outside.PaneText();
  outside.Keys("Escape c");
  outside.Literal("typed-by-an-outsider");
  outside.Keys("C-]");
  ASSERT_TRUE(outside.PaneShows("status ")) << outside.PaneText();
  EXPECT_EQ(outside.PaneText().find("Alice"), std::string::npos) << outside.PaneText();
  doors[0].run.Pump(300);
  EXPECT_FALSE(doors[0].CallerSaw("Sysop Chat Mode Entered"));
  EXPECT_FALSE(doors[0].CallerSaw("typed-by-an-outsider"));
  doors[0].run.Pump(200);
  EXPECT_FALSE(doors[0].run.Ended());
}

}  // namespace
