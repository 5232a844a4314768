// The caller as the kit names them to the sysop on the test machine: the name a session
// starts with for each board's drop file (the status line, the log's first line, the room),
// and DescribeCaller, by which a door names the caller as it knows them.
#include <string>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/startup/caller.h"
#include "doorkit/startup/door_session.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name);
}

class CallerNameTest : public KitTest {
 protected:
  // Reads the fixture as the door's drop file and starts the session as a door on the kit
  // does.
  void StartWith(const std::string& fixture) {
    WriteFile(fixture, Fixture(fixture));
    machine.commandTail = fixture;
    ASSERT_FALSE(Ends(ReadDropFile));
    KitMessages messages;
    KitSettings settings{};
    DoorIdentity door;
    door.program = "door";
    door.title = "Door";
    FillDoorKitTables(messages, settings, door);
    StartDoorSession(messages, settings);
  }
  // The status line's name field: row 25 from column 2, up to the connection field.
  std::string StatusName() { return machine.Text(25, 2, 40); }
};

std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

// The handle where the board writes one (what its callers know each other by and what its
// own DORINFO1.DEF holds), else the drop file's name; the log's start line has the other name
// beside it.
TEST_F(CallerNameTest, ASessionStartsWithTheHandleWhereTheBoardWritesOne) {
  struct Case {
    std::string fixture, shown, location, logCaller;
  } cases[] = {
      {"wwiv/DOOR.SYS", "MRBILL", "Tulsa, OK", "MRBILL (drop file name Bill Morris), level 30, location Tulsa, OK"},
      {"wwiv/DORINFO1.DEF", "Mrbill ", "Tulsa, OK", "Mrbill , level 30, location Tulsa, OK"},
      {"wwiv/CALLINFO.BBS", "Bill Morris", "", "Bill Morris, level (not given), location (not given)"},
      {"synchronet/DOOR.SYS", "Hawk", "Portland, OR",
       "Hawk (drop file name Night Hawk), level 90, location Portland, OR"},
      {"synchronet/CHAIN.TXT", "SYSOP JANE", "",
       "SYSOP JANE (drop file name Jane Sysop), level 90, location (not given)"},
      {"DOOR32.SYS", "Alice", "", "Alice (drop file name Alice Cooper), level 255, location (not given)"},
      {"enigma/DOOR.SYS", "Nightowl Rider", "Rio de Janeiro",
       "Nightowl Rider (drop file name Marta Nunes), level 30, location Rio de Janeiro"},
      {"PCBOARD.SYS", "Sam Spade", "", "Sam Spade, level (not given), location (not given)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    gKit = KitState{};
    machine.logLines.clear();
    machine.sessionSummaries.clear();
    StartWith(c.fixture);
    EXPECT_EQ(StatusName().substr(0, c.shown.size() + 1), c.shown + " ");
    ASSERT_FALSE(machine.logLines.empty());
    EXPECT_EQ(machine.logLines[0].rfind("start: caller " + c.logCaller + ", drop file ", 0), 0u)
        << machine.logLines[0];
    ASSERT_EQ(machine.sessionSummaries.size(), 1u);
    EXPECT_EQ(machine.sessionSummaries[0].callerName, c.shown);
    EXPECT_EQ(machine.sessionSummaries[0].location, c.location);
  }
}

TEST_F(CallerNameTest, DescribeCallerRenamesTheCallerForTheStatusLineTheLogAndTheRoom) {
  StartWith("enigma/DOOR.SYS");
  ASSERT_EQ(StatusName(), Padded("Nightowl Rider"));
  machine.logLines.clear();
  DescribeCaller("NIGHTOWL", "31", "Lisbon");
  // The whole field afresh: nothing of the longer name stays behind the shorter.
  EXPECT_EQ(StatusName(), Padded("NIGHTOWL"));
  EXPECT_EQ(machine.logLines,
            std::vector<std::string>{"caller: NIGHTOWL (drop file name Marta Nunes), level 31, location Lisbon"});
  ASSERT_EQ(machine.sessionSummaries.size(), 2u);
  EXPECT_EQ(machine.sessionSummaries[1].callerName, "NIGHTOWL");
  EXPECT_EQ(machine.sessionSummaries[1].securityLevel, "31");
  EXPECT_EQ(machine.sessionSummaries[1].location, "Lisbon");
  // The drop file's own name, in any case, needs no second mention.
  machine.logLines.clear();
  DescribeCaller("MARTA NUNES", "30", "");
  EXPECT_EQ(machine.logLines, std::vector<std::string>{"caller: MARTA NUNES, level 30, location (not given)"});
  EXPECT_EQ(StatusName(), Padded("MARTA NUNES"));
}

// Before the session there is no status line, no log line of the session and no room to
// tell: a door changes its tables instead.
TEST_F(CallerNameTest, DescribeCallerBeforeTheSessionDoesNothing) {
  WriteFile("DOOR.SYS", Fixture("DOOR.SYS"));
  machine.commandTail = "DOOR.SYS";
  ASSERT_FALSE(Ends(ReadDropFile));
  DescribeCaller("SOMEONE", "1", "Nowhere");
  EXPECT_TRUE(machine.logLines.empty());
  EXPECT_TRUE(machine.sessionSummaries.empty());
  EXPECT_EQ(machine.RowTextTrimmed(25), "");
}

}  // namespace
