// Something the program cannot handle going wrong inside it (memory gone, a resource
// missing) ends the call through the door's exit, like every other end: line closed,
// status 0, and the log saying what happened.
#include <new>
#include <stdexcept>
#include <string>

#include "alert/alert_state.h"
#include "alert/config/config.h"
#include "alert/program.h"
#include "tests/support/alert_test.h"
#include "tests/support/dropfile_fixtures.h"

using namespace tocsinet;

namespace {

class InternalErrorTest : public AlertKitTest {
 protected:
  InternalErrorTest() {
    machine.commandTail = "DOOR.SYS";
    WriteFile("DOOR.SYS", DoorSysText("GR"));
    machine.env["RA"] = folder + "/bbs";
    WriteFile("bbs/DORINFO1.DEF", DorinfoText("1", "1"));
    WriteFile("ALERT.LST", "all\r\n");
    WriteFile("TOCSINET.CFG", ConfigurationText("BEEP.EXE"));
  }
};

TEST_F(InternalErrorTest, AnErrorEscapingTheFlowEndsThroughTheExit) {
  machine.onCommand = [](const std::string&) -> int { throw std::bad_alloc(); };
  ASSERT_TRUE(Ends([] { RunAlertProgram(); })) << "the error was not caught";
  EXPECT_EQ(machine.endStatus, 0);
  ASSERT_GE(machine.logLines.size(), 2u);
  EXPECT_EQ(machine.logLines[machine.logLines.size() - 2],
            "internal error: std::bad_alloc; the door ends through its exit");
  EXPECT_EQ(machine.logLines.back().rfind("end: internal error", 0), 0u) << machine.logLines.back();
  ASSERT_FALSE(machine.lineLog.empty());
  EXPECT_EQ(machine.lineLog.back(), "close");
  EXPECT_EQ(machine.RowTextTrimmed(25).find("Returning to BBS..."), 30u) << machine.RowTextTrimmed(25);
}

}  // namespace
