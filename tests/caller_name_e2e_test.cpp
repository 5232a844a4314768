// The caller's name and location on the real binary, with the drop files as boards write
// them: the log's start line and its caller line, the room's caller (tocsinet-sysop --list)
// and the status line's cells on the sysop's console; and ENiGMA 1/2's DORINFO, which the
// door reads as the board means it and the log and standard error say what to change.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alert_texts.h"
#include "tests/support/door_process.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_screen.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name);
}

class CallerNameEndToEndTest : public FolderTest {
 protected:
  // The door on a caller's pseudo-terminal, its console on another one read onto a screen.
  void Start(const std::string& dropFile, const std::vector<std::string>& settings) {
    ASSERT_TRUE(line.Open());
    ASSERT_TRUE(console.Open());
    ProgramLaunch launch = DoorLaunch(folder, {"-N", "3", folder + "/" + dropFile});
    launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_CONSOLE=" + console.path, "TOCSINET_SOUND=none",
                          "TOCSINET_LOG=" + folder + "/door.log", "RA=" + folder + "/bbs", "COMSPEC=/bin/sh"};
    // The test's own settings come first, and so win over these.
    launch.environment.insert(launch.environment.begin(), settings.begin(), settings.end());
    launch.input = launch.output = line.slave;
    launch.errorFile = folder + "/stderr.log";
    ASSERT_TRUE(door.Start(launch));
    line.CloseSlave();
    caller = door.Watch(line.master);
    consoleStream = door.Watch(console.master, &screen);
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string text = ReadWholeFile(folder + "/door.log");
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      // Past the date and time, from the node on.
      std::string entry = text.substr(at, end - at);
      std::size_t node = entry.find("node ");
      lines.push_back(node == std::string::npos ? entry : entry.substr(node));
      at = end + 1;
    }
    return lines;
  }

  // What tocsinet-sysop --list shows of the room.
  std::string Listed(const std::string& room) {
    ProgramLaunch sysop;
    sysop.program = TOCSINET_BINARY_DIR "/sysop/tocsinet-sysop";
    sysop.args = {"--list"};
    sysop.environment = {"TOCSINET_ROOM=" + room};
    CapturedRun listed = RunCapturingOutput(sysop, 30);
    return listed.out + listed.err;
  }
  std::string Room() {
    std::string room = folder + "/room";
    mkdir(room.c_str(), 0770);
    return room;
  }
  void EndDoor() {
    kill(door.Pid(), SIGTERM);
    EXPECT_TRUE(door.WaitForEnd(60));
    EXPECT_TRUE(door.ExitedCleanly());
  }

  Pty line, console;
  TerminalScreen screen{25, 80};
  ProgramRun door;
  int caller = -1;
  int consoleStream = -1;
};

// WWIV with aliases: DOOR.SYS names the real name on line 10 and the handle on line 36, its
// DORINFO1.DEF the handle. From the start the sysop sees the handle and the city, on the
// status line and in the room, and the log has the real name beside it. The door is held in
// the configuration dialogue, which waits for the sysop.
TEST_F(CallerNameEndToEndTest, AWwivCallerIsNamedByTheHandleFromTheStart) {
  const std::string room = Room();
  WriteFile("node1/DOOR.SYS", Fixture("wwiv/DOOR.SYS"));
  WriteFile("bbs/DORINFO1.DEF", Fixture("wwiv/DORINFO1.DEF"));
  Start("node1/DOOR.SYS", {"TOCSINET_ROOM=" + room});
  ASSERT_TRUE(door.PumpUntil([&] { return screen.Row(24, 0, 8) == " MRBILL "; }, 60)) << screen.Row(24, 0, 80);
  ASSERT_TRUE(door.PumpUntil([&] { return FileExists("room/node-3.sock"); }, 60));
  const std::string listed = Listed(room);
  EXPECT_NE(listed.find("\n3\tMRBILL\t30\tTulsa, OK\t"), std::string::npos) << listed;
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("node 3: start: caller MRBILL (drop file name Bill Morris), level 30, location Tulsa, OK, "
                         "drop file DOOR.SYS ",
                         0),
            0u)
      << log[0];
  EndDoor();
}

// Synchronet's DOOR.SYS gives the user name on line 10 and the chat handle on line 36; the
// DORINFO1.DEF made from it holds the user name. Once the door has read DORINFO1.DEF, the
// name it shows and searches the lists for is the status line's and the room's too, and the
// log says so. The door is held in the ten seconds' pause of a sysop who is not to be paged.
TEST_F(CallerNameEndToEndTest, TheDoorsOwnCallerReplacesTheDropFilesHandle) {
  const std::string room = Room();
  WriteFile("node1/DOOR.SYS", Fixture("synchronet/DOOR.SYS"));
  WriteFile("bbs/DORINFO1.DEF", CrLfLines({"Vertrauen", "SYSOP", "", "COM1", "0 BAUD,N,8,1", "0", "Night", "Hawk",
                                           "Portland, OR", "1", "90", "90", "-1"}));
  WriteFile("bbs/PAGESTAT.RA", "1\r\n");
  WriteFile("ALERT.LST", "night hawk\r\n");
  WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
  Start("node1/DOOR.SYS", {"TOCSINET_ROOM=" + room});
  ASSERT_TRUE(door.PumpUntil([&] { return CallerText(door.Received(caller)).find(kAlerting) != std::string::npos; },
                             60))
      << door.Received(caller);
  EXPECT_TRUE(door.PumpUntil([&] { return screen.Row(24, 0, 12) == " NIGHT HAWK "; }, 5)) << screen.Row(24, 0, 80);
  const std::string listed = Listed(room);
  EXPECT_NE(listed.find("\n3\tNIGHT HAWK\t90\tPortland, OR\t"), std::string::npos) << listed;
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u) << ReadWholeFile(folder + "/door.log");
  EXPECT_EQ(log[0].rfind("node 3: start: caller Hawk (drop file name Night Hawk), level 90, location Portland, OR, ",
                         0),
            0u)
      << log[0];
  // The room's own line (the folder joined) may come between.
  EXPECT_NE(std::find(log.begin(), log.end(), "node 3: caller: NIGHT HAWK, level 90, location Portland, OR"), log.end())
      << ReadWholeFile(folder + "/door.log");
  EndDoor();
}

// ENiGMA 1/2's DORINFO as the drop file: the caller gets ANSI codes (its "2" means ANSI
// colour, which the door would otherwise take as AVATAR), and the log, standard error and the
// console tell the sysop to have the board write DOOR.SYS or DOOR32.SYS instead.
TEST_F(CallerNameEndToEndTest, EnigmaDorinfoIsReadAsTheBoardMeansIt) {
  WriteFile("enigma/DORINFO1.DEF", Fixture("enigma/DORINFO1.DEF"));
  WriteFile("bbs/DORINFO1.DEF", Fixture("enigma/DORINFO1.DEF"));
  WriteFile("TOCSINET.CFG", ConfigurationFileText("INTERNAL"));
  Start("enigma/DORINFO1.DEF", {"TOCSINET_ROOM=none"});
  ASSERT_TRUE(door.WaitForEnd(60));
  EXPECT_TRUE(door.ExitedCleanly());
  const std::string sent = door.Received(caller);
  EXPECT_NE(sent.find("\x1b["), std::string::npos) << sent;
  EXPECT_EQ(sent.find('\x16'), std::string::npos) << "AVATAR codes reached an ANSI caller";
  const std::string advice = "set dropFileType: DOOR (or DOOR32) in this door's menu entry";
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u) << ReadWholeFile(folder + "/door.log");
  EXPECT_EQ(log[0].rfind("node 3: start: caller Nightowl, level 30, location Rio de Janeiro, ", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("node 3: problem: the drop file is ENiGMA 1/2's DORINFO", 0), 0u) << log[1];
  EXPECT_NE(log[1].find(advice), std::string::npos) << log[1];
  EXPECT_NE(ReadWholeFile(folder + "/stderr.log").find(advice), std::string::npos);
  // The console shows it as it opens, before the door's screen.
  const std::string shown = door.Received(consoleStream);
  EXPECT_LT(shown.find(advice), shown.find("\x1b[")) << shown;
}

}  // namespace

namespace {

// A line setting the door cannot use is said before the console opens; the console shows it
// as it opens, as it does the drop file's board's setting to change.
TEST_F(CallerNameEndToEndTest, ASettingTheDoorCannotUseIsOnTheConsoleToo) {
  WriteFile("node1/DOOR.SYS", Fixture("wwiv/DOOR.SYS"));
  Start("node1/DOOR.SYS", {"TOCSINET_ROOM=none", "TOCSINET_LINE=modem"});
  const std::string problem = "TOCSINET_LINE=modem: not a line";
  EXPECT_TRUE(door.PumpUntil([&] { return door.Received(consoleStream).find(problem) != std::string::npos; }, 60))
      << door.Received(consoleStream);
  EndDoor();
}

}  // namespace
