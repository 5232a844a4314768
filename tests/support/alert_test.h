// The fixture of the alert program's tests on the test machine.
//
// Owns: fresh alert and noise-maker state for every test, on top of KitTest's fresh machine,
// kit state and folder. Does not own: the files a test writes.
#pragma once

#include "tests/support/kit_test.h"

class AlertKitTest : public KitTest {
 protected:
  AlertKitTest();
};
