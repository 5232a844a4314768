// Owns: the test fixture on the test machine.
#include "tests/support/kit_test.h"

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit_hooks.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"

using namespace tocsinet;

// Gives each test freshly made kit, low-level and session state and a machine whose current folder
// is the test's, so nothing an earlier test left in those globals carries over. StartSession goes
// through StartSessionWith, which has FillSessionTables build the tables and then hands them to
// KitStartup.
KitTest::KitTest() {
  gKit = KitState{};
  ForgetDoorExitHooks();
  gLowLevel = LowLevelState{};
  gSession = SessionInfo{};
  machine.currentDirectory = folder;
}

// Only ProgramEnded counts as an end; any other exception passes on to the test.
bool KitTest::Ends(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramEnded&) {
    return true;
  }
  return false;
}

void KitTest::StartSession(const std::string& port, const std::string& displayMode,
                           const std::string& minutes) {
  StartSessionWith([](KitMessages&, KitSettings&) {}, port, displayMode, minutes);
}

KitTest::StartAnswer KitTest::StartSessionWith(
    const std::function<void(KitMessages&, KitSettings&)>& adjust, const std::string& port,
    const std::string& displayMode, const std::string& minutes, int16_t commMode) {
  KitMessages messages;
  KitSettings settings{};
  FillSessionTables(messages, settings, port, displayMode, minutes);
  // Runs once the tables are full and before KitStartup gets them, so adjust can replace any
  // entry, the test caller's included.
  adjust(messages, settings);
  int16_t irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
  return {commMode, irq};
}

void FillSessionTables(KitMessages& messages, KitSettings& settings, const std::string& port,
                       const std::string& displayMode, const std::string& minutes) {
  // The program's own tables go in first, because entries 30 to 35 below must replace what they
  // hold.
  FillProgramKitMessages(messages);
  FillProgramKitSettings(settings);
  messages[30] = "Test Caller";
  messages[31] = "Testville";
  messages[32] = "38400 Baud";
  messages[33] = port;
  messages[34] = displayMode;
  messages[35] = minutes;
}
