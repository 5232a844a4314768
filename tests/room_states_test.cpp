// What the door tells the sysop's room through the machine: each state it enters and leaves
// (chat, shell, alarm, ending), and the minutes the caller has left.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "alert/alarms/alarms.h"
#include "doorkit/chat/chat.h"
#include "doorkit/exit/exit.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "tests/support/alert_test.h"
#include "tests/support/case_name.h"

using namespace tocsinet;

namespace {

using State = DoorState;

struct StateCase {
  const char* name;
  std::function<void(TestMachine&)> script;  // what the sysop or caller does meanwhile
  std::function<void()> run;
  std::vector<State> states;
  bool ends = false;
};

const std::vector<StateCase> kStateCases = {
    {"a chat, ended by the sysop's ESC", [](TestMachine& m) { m.At(10, [&m] { m.QueueText("\x1B"); }); },
     SysopChat, {State::Chat, State::OnLine}},
    {"a shell", [](TestMachine&) {}, SysopShell, {State::Shell, State::OnLine}},
    {"the internal noise maker's tones", [](TestMachine&) {}, InternalNoise, {State::Own, State::OnLine}},
    {"the internal noise cut short by a key", [](TestMachine& m) { m.At(3, [&m] { m.QueueText(" "); }); },
     InternalNoise, {State::Own, State::OnLine}},
    {"the blacklist tones", [](TestMachine&) {}, BlacklistTones, {State::Own, State::OnLine}},
    {"an external noise maker", [](TestMachine&) {}, [] { ExternalNoise("true"); },
     {State::Own, State::OnLine}},
    {"the door's exit", [](TestMachine&) {}, DoorExit, {State::Ending}, true},
    {"the carrier lost", [](TestMachine&) {}, CarrierLostEnd, {State::Ending, State::Ending}, true},
    // The time limit's end hangs up, and the hang-up says so again: the host passes on changes.
    {"the time limit", [](TestMachine&) {}, TimeLimitEnd, {State::Ending, State::Ending, State::Ending}, true},
};

class RoomStateTest : public AlertKitTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(RoomStateTest, EntersAndLeavesItsState) {
  const StateCase& c = GetParam();
  StartSession("1");
  machine.onCommand = [](const std::string&) { return 0; };
  machine.doorStates.clear();
  c.script(machine);
  EXPECT_EQ(Ends(c.run), c.ends);
  EXPECT_EQ(machine.doorStates, c.states);
  // The program's own state is its alarm, by the name the room shows and sounds.
  const auto owns = std::count(c.states.begin(), c.states.end(), State::Own);
  EXPECT_EQ(machine.ownDoorStates, std::vector<std::string>(static_cast<std::size_t>(owns), "alarm"));
}

INSTANTIATE_TEST_SUITE_P(Room, RoomStateTest, ::testing::ValuesIn(kStateCases), CaseName);

class RoomMinutesTest : public AlertKitTest {};

TEST_F(RoomMinutesTest, TheMinutesLeftFollowTheTimeFieldAndTheSysopsMinutes) {
  StartSession("1", "1", "45");
  EXPECT_EQ(machine.minutesLeft, 45);
  // Two minutes of the call pass, then the sysop gives one back.
  machine.Advance(2 * 60 * 182 / 10 + 18);
  TimeCheck(0);
  EXPECT_EQ(machine.minutesLeft, 43);
  gKit.sessionStartSeconds += 60;
  TimeCheck(0);
  EXPECT_EQ(machine.minutesLeft, 44);
}

}  // namespace
