// Owns: the alert tests' fixture.
#include "tests/support/alert_test.h"

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"

using namespace tocsinet;

AlertKitTest::AlertKitTest() {
  gAlert = AlertState{};
  gNoise = NoiseState{};
}
