// Trust in the sysop's room, both ways, on the real binaries with two users: a room folder
// planted by another user, a fake door whose peer is another user, the folders a door of
// one user makes, and what tocsinet-sysop says when it cannot read a folder. The other
// users are children of the test with their own ids (the suite runs as root); a test that
// needs them is skipped otherwise.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_folder.h"
#include "room/room_protocol.h"
#include "tests/support/door_process.h"
#include "tests/support/fake_door.h"
#include "tests/support/other_user.h"
#include "tests/support/program_on_terminal.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

using namespace tocsinet;

namespace {

const std::string kSysop = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
const std::string kConsole = TOCSINET_BINARY_DIR "/sysop/tocsinet-console";
constexpr uid_t kOtherUser = 54321;
constexpr gid_t kOtherGroup = 54321;
constexpr gid_t kRoomGroup = 4321;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// tocsinet-sysop or tocsinet-console with args over the room, without a sound, for a terminal
// of its own.
ProgramLaunch QuietOnTerminal(const std::string& program, const std::string& room,
                              const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = program;
  launch.args = args;
  launch.environment = {"TOCSINET_ROOM=" + room, "TOCSINET_SOUND=none", "TERM=xterm"};
  return launch;
}

// tocsinet-sysop with args, run as who with only the settings given; its output read to the end.
CapturedRun RunSysopAs(const Identity& who, const std::vector<std::string>& args,
                       const std::vector<std::string>& settings) {
  return RunAs(who, kSysop, args, settings);
}

// A door of the test's own on a node's socket, listening as who: it greets every client as a
// door does, with a screen asking for a password, and hands the test every byte a client
// sends it.
bool StartFakeDoorAs(FakeDoor& fake, const std::string& path, const Identity& who) {
  std::array<uint8_t, kScreenBytes> cells = BlankCells();
  const char prompt[] = "Password: ";
  for (std::size_t i = 0; prompt[i] != 0; ++i) cells[i * 2] = static_cast<uint8_t>(prompt[i]);
  const std::string greeting = EncodeHello("1") + EncodeSession(0, 60, "MALLORY", "100", "") +
                               EncodeState(DoorState::OnLine) + EncodeScreen(cells.data(), 0, 10);
  auto serve = [&fake, greeting](int client) {
    send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    char buffer[512];
    ssize_t n;
    while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) fake.PassOn(buffer, static_cast<std::size_t>(n));
  };
  return fake.Start(path, serve, [who] { return Become(who); });
}

// A real door in a remote session, held in its configuration dialogue, with the room
// settings given; answers once its caller sees the prompt and, when the socket is named,
// once that socket is there.
bool StartDoor(RoomDoor& door, int node, const std::vector<std::string>& settings, const std::string& socket = "") {
  door.socket = socket;
  return door.Launch(node, "JOE SIXPACK", "10", settings) && door.WaitUntilReady("--> ", !socket.empty());
}

class RoomTrustTest : public FolderTest {
 protected:
  void SetUp() override {
    // Other users must reach what is in the test's folder.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  bool Root() const { return geteuid() == 0; }
  std::string MakeFolder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
    std::string path = folder + "/" + name;
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(chown(path.c_str(), uid, gid), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
  }
};

TEST_F(RoomTrustTest, AFolderPlantedByAnotherUserIsJoinedByNoDoorAndReadByNoClient) {
  if (!Root()) GTEST_SKIP() << "needs root to plant a folder of another user";
  const std::string planted = MakeFolder("planted", kOtherUser, kOtherGroup, 0770);
  FakeDoor fake;
  ASSERT_TRUE(StartFakeDoorAs(fake, RoomSocketPath(planted, "1"), {kOtherUser, kOtherGroup, {}}));

  RoomDoor door;
  ASSERT_TRUE(StartDoor(door, 2, {"TOCSINET_ROOM=" + planted}));
  EXPECT_FALSE(PathExists(RoomSocketPath(planted, "2")));
  EXPECT_NE(door.Log().find("TOCSINET_ROOM=" + planted + ": owned by user 54321"), std::string::npos) << door.Log();
  EXPECT_NE(door.Log().find("the door runs without the room"), std::string::npos) << door.Log();

  const Identity root{0, 0, {}};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list"}, std::vector<std::string>{"1"}}) {
    CapturedRun run = RunSysopAs(root, args, {"TOCSINET_ROOM=" + planted});
    EXPECT_EQ(run.status, 1) << args[0] << ": " << run.out << run.err;
    EXPECT_NE(run.err.find(planted + ": owned by user 54321"), std::string::npos) << args[0] << ": " << run.err;
    EXPECT_EQ(run.out, "") << args[0];
  }
  EXPECT_EQ(fake.Received(), "");
  door.HangUp();
}

TEST_F(RoomTrustTest, AFakeDoorOfAnotherUserIsNeverSentAKeyAndTheSysopIsToldWhy) {
  if (!Root()) GTEST_SKIP() << "needs root to listen as another user";
  // A room shared by a group, which the fake door's user is not in.
  const std::string room = MakeFolder("room", 0, kRoomGroup, 02770);
  FakeDoor fake;
  ASSERT_TRUE(StartFakeDoorAs(fake, RoomSocketPath(room, "1"), {kOtherUser, kOtherGroup, {}}));
  const std::string why = "its door is user 54321, neither the folder's owner root nor a member of its group";
  const Identity root{0, 0, {}};

  CapturedRun attach = RunSysopAs(root, {"1"}, {"TOCSINET_ROOM=" + room});
  EXPECT_EQ(attach.status, 1) << attach.err;
  EXPECT_NE(attach.err.find("node 1 (" + RoomSocketPath(room, "1") + "): " + why), std::string::npos) << attach.err;

  CapturedRun listed = RunSysopAs(root, {"--list"}, {"TOCSINET_ROOM=" + room});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\n1\t\t\t\tuntrusted\t\t\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.err.find("node 1: " + why), std::string::npos) << listed.err;

  // The table: the row says so, Enter on it says why, and what the sysop types next (the
  // password the fake screen asks for) reaches no door.
  ProgramOnTerminal table;
  ASSERT_TRUE(table.Start(QuietOnTerminal(kSysop, room, {})));
  ASSERT_TRUE(table.run.PumpUntil([&] { return table.ShowsNow("NODE") && table.ShowsNow(" 1 "); }, 60));
  EXPECT_TRUE(table.Shows("untrusted"));
  ASSERT_TRUE(table.run.WaitUntilAsleep());
  ASSERT_NO_FATAL_FAILURE(table.Type("1\r"));
  EXPECT_TRUE(table.Shows("Node 1: its door is user 54321"));
  ASSERT_TRUE(table.run.WaitUntilAsleep());
  ASSERT_NO_FATAL_FAILURE(table.Type("\rhunter2\r"));
  ASSERT_TRUE(table.run.WaitUntilAsleep());
  table.run.Pump(200);
  EXPECT_FALSE(table.ShowsNow("Password:"));
  EXPECT_EQ(fake.Received(), "");
  table.run.Kill();
}

TEST_F(RoomTrustTest, ADoorOfAMemberOfTheRoomsGroupIsTrustedAndGetsTheKeys) {
  if (!Root()) GTEST_SKIP() << "needs root to listen as another user";
  const std::string room = MakeFolder("room", 0, kRoomGroup, 02770);
  FakeDoor member;
  ASSERT_TRUE(StartFakeDoorAs(member, RoomSocketPath(room, "1"), {kOtherUser, kOtherGroup, {kRoomGroup}}));
  CapturedRun listed = RunSysopAs({0, 0, {}}, {"--list"}, {"TOCSINET_ROOM=" + room});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\n1\tMALLORY\t100\t\ton-line\t60\t"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.err, "");

  ProgramOnTerminal attached;
  ASSERT_TRUE(attached.Start(QuietOnTerminal(kSysop, room, {"1"})));
  ASSERT_TRUE(attached.run.PumpUntil([&] { return attached.screen.TrimmedRow(0) == "Password:"; }, 60))
      << attached.screen.TrimmedRow(0);
  ASSERT_TRUE(attached.run.WaitUntilAsleep());
  ASSERT_NO_FATAL_FAILURE(attached.Type("x"));
  auto typed = [&] {
    RoomFrameReader reader;
    reader.Feed(member.Received().data(), member.Received().size());
    // The window's size comes first, for a shell the sysop may start there.
    while (std::optional<RoomFrame> frame = reader.Next()) {
      if (std::optional<uint16_t> key = DecodeKey(*frame)) return CharOf(*key) == 'x';
    }
    return false;
  };
  EXPECT_TRUE(WaitFor(typed, 60)) << member.Received().size();
  attached.run.Kill();
}

TEST_F(RoomTrustTest, TheSysopIsToldWhyAFolderCannotBeRead) {
  if (!Root()) GTEST_SKIP() << "needs root to run the sysop's program as other users";
  const std::string good = MakeFolder("good", 0, 0, 0770);
  const std::string shared = MakeFolder("shared", 0, kRoomGroup, 02770);
  const std::string link = folder + "/link";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  const std::string open = MakeFolder("open", 0, 0, 0777);
  const std::string alone = MakeFolder("alone", 0, 0, 0700);
  struct Case {
    const char* name;
    Identity who;
    std::string room;
    std::string says;
  };
  std::vector<Case> cases = {
      {"missing", {0, 0, {}}, folder + "/nowhere", "no room folder: " + folder + "/nowhere does not exist"},
      {"a link", {0, 0, {}}, link, link + ": a link, not a folder"},
      {"writable by others", {0, 0, {}}, open, open + ": writable by others"},
      {"not in its group", {kOtherUser, kOtherGroup, {}}, shared,
       shared + ": permission denied: 54321 is not in its group 4321"},
      {"its owner's alone", {kOtherUser, kOtherGroup, {}}, alone,
       alone + ": permission denied: it is root's alone (mode 0700), shared with no group"},
  };
  // A user whose own group is the folder's, logged in (so to speak) with other groups: the
  // group database has it, the process has not.
  passwd* daemon = getpwnam("daemon");
  if (daemon != nullptr && daemon->pw_uid != 0 && daemon->pw_gid != 0) {
    std::string group = GroupName(daemon->pw_gid);
    std::string since = MakeFolder("since", 0, daemon->pw_gid, 02770);
    cases.push_back({"in its group only since the login", {daemon->pw_uid, kOtherGroup, {}}, since,
                     since + ": permission denied: daemon joined its group " + group +
                         " after this login (log in again, or run: newgrp " + group + ")"});
  }
  for (const Case& c : cases) {
    CapturedRun run = RunSysopAs(c.who, {"--list"}, {"TOCSINET_ROOM=" + c.room});
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.out << run.err;
    EXPECT_EQ(run.err.rfind("tocsinet-sysop: " + c.says, 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
  // The folder that would be read is named by --help too.
  CapturedRun help = RunSysopAs({0, 0, {}}, {"--help"}, {"TOCSINET_ROOM=" + good});
  EXPECT_NE(help.out.find("the room folder here: " + good + "\n"), std::string::npos) << help.out;
}

TEST_F(RoomTrustTest, AUsersOwnFolderIsMade0700AndTheSystemFolderNever) {
  // A folder a door makes is its user's alone, whatever its name: sharing one is the choice
  // of whoever picks the group.
  {
    const std::string named = folder + "/named";
    RoomDoor door;
    ASSERT_TRUE(StartDoor(door, 4, {"TOCSINET_ROOM=" + named}, RoomSocketPath(named, "4"))) << door.Log();
    EXPECT_EQ(ModeOf(named), 0700u);
    EXPECT_NE(door.Log().find("sysop's room: joined " + named + " as node-4.sock"), std::string::npos) << door.Log();
    door.HangUp();
  }
  if (PathExists("/run/tocsinet")) GTEST_SKIP() << "/run/tocsinet is there: the defaults would use it";
  const std::string runtime = MakeFolder("runtime", geteuid(), getegid(), 0700);
  const std::string own = runtime + "/tocsinet";
  struct Case {
    const char* name;
    mode_t before;  // 0: not there
  };
  // The second as an earlier door left it, open to the user's group.
  for (const Case& c : {Case{"made", 0}, Case{"left 0770 by an earlier door", 0770}}) {
    if (c.before != 0) {
      ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
      ASSERT_EQ(chmod(own.c_str(), c.before), 0);
    }
    RoomDoor door;
    const std::string socket = RoomSocketPath(own, "3");
    ASSERT_TRUE(StartDoor(door, 3, {"TOCSINET_ROOM=", "XDG_RUNTIME_DIR=" + runtime}, socket)) << c.name << door.Log();
    EXPECT_EQ(ModeOf(own), 0700u) << c.name;
    EXPECT_FALSE(PathExists("/run/tocsinet")) << c.name;
    EXPECT_NE(door.Log().find("sysop's room: skipped /run/tocsinet: does not exist"), std::string::npos) << door.Log();
    EXPECT_NE(door.Log().find("sysop's room: joined " + own + " as node-3.sock"), std::string::npos) << door.Log();
    // The user's own client reads it by the same defaults.
    CapturedRun listed = RunSysopAs({geteuid(), getegid(), {}}, {"--list"}, {"XDG_RUNTIME_DIR=" + runtime});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\n3\tJoe Sixpack\t"), std::string::npos) << c.name << ": " << listed.out;
    door.HangUp();
    EXPECT_FALSE(PathExists(socket)) << c.name;
    ASSERT_EQ(rmdir(own.c_str()), 0) << c.name;
  }
  if (!Root()) return;
  // One user's own folder of another user's: a trap, read by no client.
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherGroup), 0);
  CapturedRun listed = RunSysopAs({0, 0, {}}, {"--list"}, {"XDG_RUNTIME_DIR=" + runtime});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "tocsinet-sysop: " + own + ": owned by user 54321: one user's own room folder must be that user's (" +
                            UserName(geteuid()) + ")\n");
}

TEST_F(RoomTrustTest, AGroupsFolderOfAnotherUserIsUsedOnlyWhereNotAnyoneCouldHaveMadeIt) {
  if (!Root()) GTEST_SKIP() << "needs root to make folders of other users";
  // The reader is a member of the folder's group, as everyone may be of a group like "users".
  const Identity member{kOtherUser + 1, kOtherGroup + 1, {kRoomGroup}};
  const std::string sharedRoom = MakeFolder("bbs-room", kOtherUser, kRoomGroup, 02770);
  CapturedRun listed = RunSysopAs(member, {"--list"}, {"TOCSINET_ROOM=" + sharedRoom});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "NODE\tCALLER\tLEVEL\tLOCATION\tSTATE\tLEFT\tSINCE\n");

  const std::string anyones = MakeFolder("tmp", 0, 0, 01777);
  const std::string planted = anyones + "/bbs-room";
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  ASSERT_EQ(chown(planted.c_str(), kOtherUser, kRoomGroup), 0);
  ASSERT_EQ(chmod(planted.c_str(), 02770), 0);
  listed = RunSysopAs(member, {"--list"}, {"TOCSINET_ROOM=" + planted});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "tocsinet-sysop: " + planted + ": owned by user 54321 in a folder anyone may write\n");
}

TEST_F(RoomTrustTest, ThePackagesFolderMadeOtherwiseSaysHowToPutItRight) {
  // As a door of an earlier version run as root made it: every door of the BBS's user then
  // skipped it, and the sysop was told to join root's group.
  const std::string made = MakeFolder("made", geteuid(), getegid(), 0770);
  EXPECT_EQ(PackagedRoomProblem(made), made + ": " + UserName(geteuid()) + ":" + GroupName(getegid()) +
                                           " 770, not root:tocsinet 2770 as the package makes it (install the "
                                           "package again, or: chown root:tocsinet " +
                                           made + " && chmod 2770 " + made + ")");
  EXPECT_EQ(PackagedRoomProblem(folder + "/nowhere"), "");
  group* packaged = getgrnam("tocsinet");
  if (packaged == nullptr || !Root()) return;
  const std::string right = MakeFolder("right", 0, packaged->gr_gid, 02770);
  EXPECT_EQ(PackagedRoomProblem(right), "");
}

TEST_F(RoomTrustTest, AnotherUsersOwnFolderIsReadWhenItIsTheirsAndOnlyTheirDoorsTrusted) {
  if (!Root()) GTEST_SKIP() << "needs root to make a folder of another user";
  // The BBS's user's own fallback folder, read by the sysop: the name says whose it must be.
  constexpr uid_t kBbsUser = 54329;
  const std::string own = "/tmp/tocsinet-" + std::to_string(kBbsUser);
  if (PathExists(own)) GTEST_SKIP() << own << " is there already";
  struct Removed {
    std::string path;
    ~Removed() {
      unlink((path + "/node-1.sock").c_str());
      unlink((path + "/node-2.sock").c_str());
      rmdir(path.c_str());
    }
  } removed{own};
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(chown(own.c_str(), kBbsUser, kBbsUser), 0);
  FakeDoor bbs, stranger;
  ASSERT_TRUE(StartFakeDoorAs(bbs, RoomSocketPath(own, "1"), {kBbsUser, kBbsUser, {}}));
  // Another user in the folder owner's own group: an own folder is shared by no group.
  ASSERT_TRUE(StartFakeDoorAs(stranger, RoomSocketPath(own, "2"), {kOtherUser, kBbsUser, {kBbsUser}}));
  CapturedRun listed = RunSysopAs({0, 0, {}}, {"--list"}, {"TOCSINET_ROOM=" + own});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("\n1\tMALLORY\t100\t\ton-line\t60\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\n2\t\t\t\tuntrusted\t\t\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.err.find("node 2: its door is user 54321, not the folder's owner 54329: not trusted, and sent no key"),
            std::string::npos)
      << listed.err;

  ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherGroup), 0);
  listed = RunSysopAs({0, 0, {}}, {"--list"}, {"TOCSINET_ROOM=" + own});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "tocsinet-sysop: " + own +
                            ": owned by user 54321: one user's own room folder must be that user's (54329)\n");
  EXPECT_EQ(bbs.Received() + stranger.Received(), "");
}

TEST_F(RoomTrustTest, AnEndedDoorsRowIsShownAsEndedBeforeItGoes) {
  const std::string room = MakeFolder("room", geteuid(), getegid(), 0770);
  RoomDoor door;
  ASSERT_TRUE(StartDoor(door, 6, {"TOCSINET_ROOM=" + room}, RoomSocketPath(room, "6")));
  ProgramOnTerminal table;
  ASSERT_TRUE(table.Start(QuietOnTerminal(kSysop, room, {})));
  auto row = [&]() -> std::string {
    for (const std::string& text : table.screen.Rows()) {
      if (text.rfind(" 6 ", 0) == 0 || text.rfind("> 6 ", 0) == 0 || text.rfind(">6 ", 0) == 0) return text;
    }
    return "";
  };
  ASSERT_TRUE(table.run.PumpUntil([&] { return row().find("on-line") != std::string::npos; }, 60)) << row();
  door.HangUp();
  EXPECT_TRUE(table.run.PumpUntil([&] { return row().find("ended") != std::string::npos; }, 60)) << row();
  EXPECT_TRUE(table.run.PumpUntil([&] {
    for (const std::string& text : table.screen.Rows()) {
      if (text.find("No door is in the room.") != std::string::npos) return row().empty();
    }
    return false;
  }, 60)) << row();
  table.run.Kill();
}

TEST_F(RoomTrustTest, AStaleSocketIsRemovedByTheSysopsProgramAndShownAsGoneOnce) {
  if (!Root()) GTEST_SKIP() << "a socket of a dead door, and one this user may not remove, need root";
  const std::string room = MakeFolder("room", 0, 0, 0770);
  const std::string socketPath = RoomSocketPath(room, "5");
  {
    int fd = ListenAt(socketPath, 1);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // Anyone may connect to it, so each is refused as by a dead door.
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  // A user who may read the room but not write it leaves the socket where it is.
  ASSERT_EQ(chown(room.c_str(), 0, kRoomGroup), 0);
  ASSERT_EQ(chmod(room.c_str(), 02750), 0);
  CapturedRun reader = RunSysopAs({kOtherUser, kOtherGroup, {kRoomGroup}}, {"--list"}, {"TOCSINET_ROOM=" + room});
  EXPECT_NE(reader.out.find("\n5\t\t\t\tgone\t\t\n"), std::string::npos) << reader.out << reader.err;
  EXPECT_TRUE(PathExists(socketPath));
  // One who may write it removes it, after showing it as gone.
  ASSERT_EQ(chmod(room.c_str(), 02770), 0);
  CapturedRun writer = RunSysopAs({0, 0, {}}, {"--list"}, {"TOCSINET_ROOM=" + room});
  EXPECT_NE(writer.out.find("\n5\t\t\t\tgone\t\t\n"), std::string::npos) << writer.out << writer.err;
  EXPECT_FALSE(PathExists(socketPath));
  CapturedRun after = RunSysopAs({0, 0, {}}, {"--list"}, {"TOCSINET_ROOM=" + room});
  EXPECT_EQ(after.out, "NODE\tCALLER\tLEVEL\tLOCATION\tSTATE\tLEFT\tSINCE\n");
}

TEST_F(RoomTrustTest, AConsoleShowsAFakeDoorOfAnotherUserNeverAndSaysWhy) {
  if (!Root()) GTEST_SKIP() << "needs root to listen as another user";
  const std::string room = MakeFolder("room", 0, kRoomGroup, 02770);
  FakeDoor fake;
  ASSERT_TRUE(StartFakeDoorAs(fake, RoomSocketPath(room, "1"), {kOtherUser, kOtherGroup, {}}));
  ProgramOnTerminal console;
  ASSERT_TRUE(console.Start(QuietOnTerminal(kConsole, room, {"1"})));
  ASSERT_TRUE(console.Shows("Waiting for a caller on node 1..."));
  EXPECT_TRUE(console.Shows("Node 1: its door is user 54321"));
  // What the sysop types (the password the fake screen would ask for) reaches no door.
  ASSERT_TRUE(console.run.WaitUntilAsleep());
  ASSERT_NO_FATAL_FAILURE(console.Type("hunter2\r"));
  ASSERT_TRUE(console.run.WaitUntilAsleep());
  console.run.Pump(200);
  EXPECT_FALSE(console.ShowsNow("Password:"));
  EXPECT_EQ(fake.Received(), "");
  console.run.Kill();
}

}  // namespace
