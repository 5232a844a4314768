// A noise maker that cannot be started: the line everyone sees names its program and never
// its arguments, however the sysop separated them.
#include <string>

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

class NoiseMakerFailureMessageTest : public KitTest {
 protected:
  NoiseMakerFailureMessageTest() {
    gAlert = AlertState{};
    gNoise = NoiseState{};
  }
};

TEST_F(NoiseMakerFailureMessageTest, NamesTheProgramWithoutItsArguments) {
  struct Case {
    std::string command, program;
  } cases[] = {
      {"NOTIFY.SH --TOKEN=SECRET", "NOTIFY.SH"},
      {"NOTIFY.SH\t--TOKEN=SECRET", "NOTIFY.SH"},   // the interpreter splits at a tab too
      {"  NOTIFY.SH --TOKEN=SECRET", "NOTIFY.SH"},  // leading blanks are not its name
      {"\tNOTIFY.SH\t--TOKEN=SECRET", "NOTIFY.SH"},
      {"NOTIFY.SH", "NOTIFY.SH"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    gKit = KitState{};
    StartSession("1", "0");
    machine.sent.clear();
    machine.onCommand = [](const std::string&) { return -1; };
    EXPECT_TRUE(Ends([&] { ExternalNoise(c.command); }));
    EXPECT_NE(machine.sent.find("Cannot Start The Command Interpreter For: " + c.program + "\r\n"),
              std::string::npos)
        << machine.sent;
    EXPECT_EQ(machine.sent.find("SECRET"), std::string::npos) << machine.sent;
  }
}

}  // namespace
