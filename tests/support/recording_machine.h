// A test machine that also keeps a history: every state the screen passed through, the
// registers of every interrupt the kit made, and a hook on every send to the caller.
//
// Owns: the screen history (one snapshot each time the kit says cells changed and they
// did), the interrupt register log and the send hook. Does not own: the scripted PC itself
// (TestMachine). Declared in a test after the fixture's machine, it becomes the machine
// in use.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/testmachine/test_machine.h"
#include "tests/support/kit_test.h"

struct InterruptCall {
  uint8_t number;
  tocsinet::Registers in;  // the registers as the kit set them
};

class RecordingMachine : public tocsinet::TestMachine {
 public:
  using Screen = std::array<uint8_t, tocsinet::kScreenBytes>;

  std::vector<Screen> screens;
  std::vector<InterruptCall> interruptCalls;
  // Runs before each send to the caller, with the bytes about to go.
  std::function<void(const std::string&)> onSend;

  void ScreenChanged() override;
  void Interrupt(uint8_t number, tocsinet::Registers& regs) override;
  void SerialSendString(const std::string& bytes) override;

  // Forgets the history so far (the start-up's screens, say).
  void ForgetHistory();
  // The texts a row showed since the history was last forgotten, in order, without
  // trailing blanks; a blank row and a repeat of the text before are left out.
  std::vector<std::string> RowHistory(int row) const;
  // Whether the text ever stood at that cell in that attribute.
  bool EverShowed(int row, int column, const std::string& text, uint8_t attribute) const;
  // The registers of the calls of one interrupt number with one AH value.
  std::vector<tocsinet::Registers> CallsOf(uint8_t number, uint8_t ah) const;

 private:
  Screen baseline_{};
};

// A row as the status notices leave it: the text centred in 80 columns, trailing blanks
// dropped.
std::string CentredRow(const std::string& text);

// The kit fixture with the recording machine as the machine in use, in the test's folder.
class RecordingKitTest : public KitTest {
 protected:
  RecordingKitTest() { m.currentDirectory = folder; }
  RecordingMachine m;
};
