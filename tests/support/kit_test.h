// The fixture of the tests that run the kit on the test machine.
//
// Owns: a fresh test machine and fresh kit and low-level state for every test, with the
// test's temporary folder as the machine's current folder, and helpers to run code that may
// end the program and to start a session as the program does. Does not own: the folder and
// its file helpers (FolderTest), the drop-file texts (dropfile_fixtures.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doorkit/state/kit_state.h"
#include "platform/testmachine/test_machine.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/temp_folder.h"

// WriteFile, ReadFile, FileExists and folder come from FolderTest.
class KitTest : public FolderTest {
 protected:
  KitTest();

  // Runs fn; true when it ended the program (the machine's EndProgram), false when it
  // returned.
  bool Ends(const std::function<void()>& fn);

  // Starts a session as the program does: its tables with the given port and display mode
  // (and minutes), then KitStartup.
  void StartSession(const std::string& port = "0", const std::string& displayMode = "1",
                    const std::string& minutes = "180");

  // What KitStartup handed back through its in-and-out arguments.
  struct StartAnswer {
    int16_t commMode;
    int16_t irq;
  };
  // As StartSession, with the program's tables changed by adjust before KitStartup and the
  // communication mode asked for given.
  StartAnswer StartSessionWith(
      const std::function<void(tocsinet::KitMessages&, tocsinet::KitSettings&)>& adjust,
      const std::string& port = "0", const std::string& displayMode = "1",
      const std::string& minutes = "180", int16_t commMode = 0);

  tocsinet::TestMachine machine;
};

// The program's tables as StartSession hands them to KitStartup: the program's own, with the
// test caller and the given port, display mode and minutes.
void FillSessionTables(tocsinet::KitMessages& messages, tocsinet::KitSettings& settings,
                       const std::string& port = "0", const std::string& displayMode = "1",
                       const std::string& minutes = "180");
