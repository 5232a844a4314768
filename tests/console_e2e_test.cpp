// tocsinet-console on the real binaries: the console in a tmux window, doors on several
// nodes of one room folder (the example kit door, waiting for its caller's answer), each
// with its caller on a pseudo-terminal. No door is given a terminal to drive: the console
// reaches each door through the room only.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "room/room_folder.h"
#include "room/room_link.h"
#include "room/room_protocol.h"
#include "tests/support/door_process.h"
#include "tests/support/fake_door.h"
#include "tests/support/program_on_terminal.h"
#include "tests/support/pty.h"
#include "tests/support/room_doors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

using namespace tocsinet;

namespace {

const std::string kConsole = TOCSINET_BINARY_DIR "/sysop/tocsinet-console";
const std::string kPrompt = "(Y/N)? ";

// A door on a node of the room, as a BBS starts it for a remote caller: nothing says which
// console it has, so it has none but the room.
struct ConsoleDoor : RoomDoor {
  ConsoleDoor() {
    program = TOCSINET_KIT_DOOR;
    ownsAConsole = false;
  }
  bool Start(const std::string& room, int nodeNumber, const std::string& name,
             const std::vector<std::string>& settings = {}) {
    return LaunchInRoom(room, nodeNumber, name, "10", settings) && WaitUntilReady(kPrompt, true);
  }
  std::string Told() const { return run.Received(caller) + "\n--- log:\n" + folder.Read("door.log"); }
  // Every terminal device the door has open.
  std::vector<std::string> OpenTerminals() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(run.Pid()) + "/fd", error)) {
      std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (target.rfind("/dev/pts/", 0) == 0 || target.rfind("/dev/tty", 0) == 0) found.push_back(target);
    }
    return found;
  }
};

// The door's screen as the room sends it, read by a link of the test's own.
struct Picture {
  std::unique_ptr<RoomLink> link;
  bool Read(const std::string& room, int node) {
    link = ConnectToNode(room, std::to_string(node));
    for (int turn = 0; turn < 3000 && !link->gone && !link->view.screenKnown; ++turn) {
      ReadLink(*link, RoomEvents{});
      usleep(20000);
    }
    // A few turns more: the door's latest changes.
    for (int turn = 0; turn < 10; ++turn) {
      ReadLink(*link, RoomEvents{});
      usleep(20000);
    }
    return link->view.screenKnown;
  }
  std::string Row(int row) const { return ScreenRowText(link->view.cells.data(), row); }
};

// A row of the pane that is exactly text, waited for.
bool WaitForRow(const TmuxWindow& tmux, const std::string& text) {
  for (int turn = 0; turn < 3000; ++turn) {
    for (const std::string& row : tmux.Pane()) {
      if (row == text) return true;
    }
    usleep(20000);
  }
  return false;
}

class ConsoleEndToEndTest : public RoomTest {
 protected:
  // The console in the window, between two looks at its terminal's modes.
  bool StartConsole(TmuxWindow& tmux, const std::string& room, const std::string& args) {
    return tmux.StartCommand("stty -a > " + folder + "/before.txt; env TOCSINET_ROOM=" + room +
                             " TOCSINET_SOUND=none TERM=xterm-256color " + kConsole + " " + args + "; echo status $? > " +
                             folder + "/status.txt; stty -a > " + folder + "/after.txt");
  }
  // Ends the console with Ctrl-] and answers its exit status line.
  std::string EndConsole(TmuxWindow& tmux) {
    tmux.Keys("C-]");
    for (int turn = 0; turn < 3000 && !FileExists("after.txt"); ++turn) usleep(20000);
    usleep(100000);
    return ReadFile("status.txt");
  }
};

TEST_F(ConsoleEndToEndTest, ANodesDoorsOneAfterAnotherAndNoOtherNodes) {
  const std::string room = Room();
  TmuxWindow tmux(folder);
  ASSERT_TRUE(StartConsole(tmux, room, "2"));
  ASSERT_TRUE(tmux.PaneShows("Waiting for a caller on node 2...")) << tmux.PaneText();

  ConsoleDoor other, first;
  ASSERT_TRUE(other.Start(room, 3, "CAROL DANVERS")) << other.Told();
  ASSERT_TRUE(first.Start(room, 2, "BOB BROWN")) << first.Told();

  // The pane is node 2's screen, cell for cell; the door drives no terminal of its own.
  ASSERT_TRUE(tmux.PaneShows("Bob Brown")) << tmux.PaneText();
  Picture picture;
  ASSERT_TRUE(picture.Read(room, 2));
  std::vector<std::string> pane = tmux.Pane();
  ASSERT_GE(pane.size(), 25u);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(pane[static_cast<std::size_t>(row)], picture.Row(row)) << "row " << row;
  }
  picture.link.reset();
  const std::string paneTerminal = tmux.PaneTerminal();
  ASSERT_FALSE(paneTerminal.empty());
  for (const std::string& terminal : first.OpenTerminals()) EXPECT_NE(terminal, paneTerminal);

  // Alt-C typed there is the sysop's Alt-C on node 2 only.
  tmux.Keys("Escape c");
  ASSERT_TRUE(first.run.PumpUntil([&] { return first.CallerSaw("Sysop Chat Mode Entered"); }, 60));
  ASSERT_TRUE(tmux.PaneShows("I'm the SysOp")) << tmux.PaneText();
  ASSERT_TRUE(first.run.WaitUntilAsleep());
  tmux.Literal("hello caller");
  EXPECT_TRUE(first.run.PumpUntil([&] { return first.CallerSaw("hello caller"); }, 60));
  ASSERT_TRUE(tmux.PaneShows("hello caller")) << tmux.PaneText();
  other.run.Pump(100);
  EXPECT_FALSE(other.CallerSaw("Sysop Chat Mode Entered"));

  // The door killed outright: its last picture stays, and the next door on node 2 (which
  // replaces the dead door's socket) is shown from its start.
  kill(first.run.Pid(), SIGKILL);
  ASSERT_TRUE(first.run.WaitForEnd(20));
  EXPECT_TRUE(tmux.PaneShows("hello caller", 1)) << tmux.PaneText();
  EXPECT_EQ(tmux.PaneText().find("Waiting for a caller"), std::string::npos) << tmux.PaneText();
  ConsoleDoor next;
  ASSERT_TRUE(next.Start(room, 2, "DAVE DOE")) << next.Told();
  ASSERT_TRUE(tmux.PaneShows("Dave Doe")) << tmux.PaneText();
  EXPECT_EQ(tmux.PaneText().find("hello caller"), std::string::npos) << tmux.PaneText();

  // It ends with its caller: the last picture until a key, then the waiting screen.
  next.run.Unwatch(next.caller);
  next.line.CloseMaster();
  ASSERT_TRUE(next.run.WaitForEnd(20));
  EXPECT_TRUE(tmux.PaneShows("Dave Doe", 1)) << tmux.PaneText();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.PaneShows("Waiting for a caller on node 2...")) << tmux.PaneText();

  // Node 3's door never appeared, and the console's terminal is as it was.
  EXPECT_EQ(tmux.PaneText().find("Carol"), std::string::npos);
  EXPECT_EQ(EndConsole(tmux), "status 0\n");
  EXPECT_FALSE(ReadFile("before.txt").empty());
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
}

TEST_F(ConsoleEndToEndTest, WithNoNodeTheFirstDoorFoundIsTheConsolesNode) {
  const std::string room = Room();
  TmuxWindow tmux(folder);
  ASSERT_TRUE(StartConsole(tmux, room, ""));
  ASSERT_TRUE(tmux.PaneShows("Waiting for a caller on any node...")) << tmux.PaneText();
  ConsoleDoor five;
  ASSERT_TRUE(five.Start(room, 5, "ERIN EARL")) << five.Told();
  ASSERT_TRUE(tmux.PaneShows("Erin Earl")) << tmux.PaneText();

  // Node 5 from now on: a door on node 4 is not shown, whether node 5 has a door or not.
  ConsoleDoor four;
  ASSERT_TRUE(four.Start(room, 4, "FRANK FOX")) << four.Told();
  kill(five.run.Pid(), SIGKILL);
  ASSERT_TRUE(five.run.WaitForEnd(20));
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.PaneShows("Waiting for a caller on node 5...")) << tmux.PaneText();
  four.run.Pump(300);
  EXPECT_EQ(tmux.PaneText().find("Frank"), std::string::npos) << tmux.PaneText();

  // SIGTERM ends it as Ctrl-] does, its terminal put back.
  std::string shell = tmux.Run({"display-message", "-p", "-t", "room", "#{pane_pid}"}).out;
  shell = shell.substr(0, shell.find('\n'));
  std::string children = ReadWholeFile("/proc/" + shell + "/task/" + shell + "/children");
  ASSERT_FALSE(children.empty()) << shell;
  ASSERT_EQ(kill(std::stoi(children), SIGTERM), 0);
  for (int turn = 0; turn < 3000 && !FileExists("after.txt"); ++turn) usleep(20000);
  usleep(100000);
  EXPECT_EQ(ReadFile("status.txt"), "status 0\n");
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
}

TEST_F(ConsoleEndToEndTest, ARoomFolderNotThereYetIsWaitedFor) {
  // The folder the first door makes: the console says why it waits, then shows that door.
  const std::string room = folder + "/later";
  TmuxWindow tmux(folder);
  ASSERT_TRUE(StartConsole(tmux, room, "6"));
  ASSERT_TRUE(tmux.PaneShows("Waiting for a caller on node 6...")) << tmux.PaneText();
  ASSERT_TRUE(tmux.PaneShows("does not exist")) << tmux.PaneText();
  ConsoleDoor door;
  ASSERT_TRUE(door.Start(room, 6, "GINA GREY")) << door.Told();
  ASSERT_TRUE(tmux.PaneShows("Gina Grey")) << tmux.PaneText();
  EXPECT_EQ(EndConsole(tmux), "status 0\n");
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
}

// Both room programs show a word of their command line with its control bytes as '?', so a
// pasted escape sequence never acts on the sysop's terminal.
TEST_F(ConsoleEndToEndTest, TheCommandLine) {
  const std::string sysop = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"-x"}, 2, "tocsinet-console: unknown argument '-x'"},
      {{"-\x1b[2J"}, 2, "tocsinet-console: unknown argument '-?[2J'"},
      {{"2", "3"}, 2, "tocsinet-console: one argument at most"},
      {{"2"}, 1, "tocsinet-console: standard input and output are not a terminal"},
      {{"-\x1b[2J"}, 2, "tocsinet-sysop: unknown argument: -?[2J"},
  };
  for (const Case& c : cases) {
    ProgramLaunch launch;
    launch.program = c.err.rfind("tocsinet-sysop", 0) == 0 ? sysop : kConsole;
    launch.args = c.args;
    launch.environment = {"TOCSINET_ROOM=" + Room()};
    CapturedRun run = RunCapturingOutput(launch, 30);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err) << c.args[0];
    if (c.status == 0) {
      EXPECT_EQ(run.out.rfind("usage: tocsinet-console [NODE]\n", 0), 0u) << run.out;
    }
  }
}

// Alt-J on a console runs the sysop's shell in the console's own window: its output there,
// the window's keys and size in it; its exit gives the window back to the door's screen,
// and the console's end leaves the terminal's modes as they were.
TEST_F(ConsoleEndToEndTest, AltJRunsTheShellInTheConsolesWindow) {
  const std::string room = Room();
  ConsoleDoor door;
  ASSERT_TRUE(door.Start(room, 7, "HANK HILL", {"COMSPEC=/bin/sh", "PS1=relay$ "}));
  TmuxWindow tmux(folder);
  ASSERT_TRUE(StartConsole(tmux, room, "7"));
  ASSERT_TRUE(tmux.PaneShows("Hank Hill")) << tmux.PaneText();
  ASSERT_TRUE(door.run.WaitUntilAsleep());
  tmux.Keys("Escape j");
  ASSERT_TRUE(tmux.PaneShows("relay$")) << tmux.PaneText();
  tmux.Literal("echo hi; stty size");
  tmux.Keys("Enter");
  ASSERT_TRUE(WaitForRow(tmux, "hi")) << tmux.PaneText();
  EXPECT_TRUE(tmux.PaneShows("25 80")) << tmux.PaneText();
  tmux.Literal("exit");
  tmux.Keys("Enter");
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("The Sysop has Returned from DOS"); }, 60)) << door.Told();
  ASSERT_TRUE(tmux.PaneShows("Hank Hill")) << tmux.PaneText();
  EXPECT_FALSE(tmux.PaneShows("relay$", 0.2)) << tmux.PaneText();
  EXPECT_EQ(EndConsole(tmux), "status 0\n");
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
}


// The windows a client told a door of, in order, from the bytes it sent.
std::vector<std::pair<int, int>> WindowsTold(const std::string& bytes) {
  RoomFrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  std::vector<std::pair<int, int>> windows;
  while (std::optional<RoomFrame> frame = reader.Next()) {
    if (std::optional<RoomWindow> window = DecodeWindowSize(*frame)) windows.emplace_back(window->rows, window->columns);
  }
  return windows;
}

// tocsinet-console on a pseudo-terminal that is its controlling terminal, as in a sysop's
// window that can be resized.
bool StartConsoleOnTerminal(ProgramOnTerminal& console, const std::string& folder, const std::string& room,
                            const std::string& node) {
  ProgramLaunch launch;
  launch.program = kConsole;
  launch.args = {node};
  launch.folder = folder;
  launch.environment = {"TOCSINET_ROOM=" + room, "TOCSINET_SOUND=none", "TERM=xterm-256color"};
  return console.Start(launch);
}

// The sysop's window changes size: the console tells the door its new size, whether a shell
// runs or not, and a shell relayed to it has that size as its own terminal's, for the very
// next command typed.
TEST_F(ConsoleEndToEndTest, AResizedConsoleTellsTheDoorAndItsShellHasTheNewSize) {
  const std::string room = Room();
  const std::vector<std::pair<int, int>> sizes = {{30, 100}, {20, 60}, {25, 80}};
  {
    // A door of the test's own hears what the console says.
    FakeDoor fake;
    std::array<uint8_t, kScreenBytes> cells = BlankCells();
    const std::string shown = "Sized";
    for (std::size_t i = 0; i < shown.size(); ++i) cells[i * 2] = static_cast<uint8_t>(shown[i]);
    const std::string greeting = EncodeHello("9") + EncodeSession(0, 60, "SID SIZE", "10", "") +
                                 EncodeState(DoorState::OnLine) + EncodeScreen(cells.data(), 0, 0);
    ASSERT_TRUE(fake.Start(RoomSocketPath(room, "9"), [&fake, greeting](int client) {
      send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      char buffer[512];
      ssize_t n;
      while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) fake.PassOn(buffer, static_cast<std::size_t>(n));
    }));
    ProgramOnTerminal console;
    ASSERT_TRUE(StartConsoleOnTerminal(console, folder, room, "9"));
    ASSERT_TRUE(console.Shows("Sized"));
    auto lastTold = [&] {
      std::vector<std::pair<int, int>> told = WindowsTold(fake.Received());
      return told.empty() ? std::pair<int, int>{0, 0} : told.back();
    };
    ASSERT_TRUE(console.run.PumpUntil([&] { return lastTold() == std::pair<int, int>{25, 80}; }, 60))
        << "the console's first size was never told";
    for (const auto& [rows, columns] : sizes) {
      ASSERT_TRUE(console.terminal.Resize(rows, columns));
      console.screen.Resize(rows, columns);
      EXPECT_TRUE(console.run.PumpUntil([&] { return lastTold() == std::pair<int, int>{rows, columns}; }, 60))
          << rows << " x " << columns << " never told";
    }
    EXPECT_EQ(WindowsTold(fake.Received()).size(), sizes.size() + 1) << "each size told once";
  }

  ConsoleDoor door;
  ASSERT_TRUE(door.Start(room, 8, "NED NOLAN", {"COMSPEC=/bin/sh", "PS1=relay$ "}));
  ProgramOnTerminal console;
  ASSERT_TRUE(StartConsoleOnTerminal(console, folder, room, "8"));
  ASSERT_TRUE(console.Shows("Ned Nolan"));
  ASSERT_TRUE(door.run.WaitUntilAsleep());
  console.Type("\x1bj");
  ASSERT_TRUE(console.Shows("relay$")) << door.Told();
  console.Type("stty size\r");
  ASSERT_TRUE(console.Shows("25 80"));
  for (const auto& [rows, columns] : sizes) {
    ASSERT_TRUE(console.terminal.Resize(rows, columns));
    console.screen.Resize(rows, columns);
    const std::string mark = "size-" + std::to_string(rows) + "x" + std::to_string(columns);
    console.Type("echo " + mark + " $(stty size)\r");
    EXPECT_TRUE(console.Shows(mark + " " + std::to_string(rows) + " " + std::to_string(columns)))
        << mark << ":\n" << console.run.Received(console.out);
  }
  console.Type("exit\r");
  ASSERT_TRUE(door.run.PumpUntil([&] { return door.CallerSaw("The Sysop has Returned from DOS"); }, 60)) << door.Told();
  ASSERT_TRUE(console.Shows("Ned Nolan"));
}

}  // namespace
