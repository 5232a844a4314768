// The fixture of the tests that run the kit on the test machine.
//
// Owns: a fresh test machine and fresh kit and low-level state for every test, a temporary
// folder that is the machine's current folder, and small helpers to write files there and
// to run code that may end the program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doorkit/state/kit_state.h"
#include "platform/testmachine/test_machine.h"

class KitTest : public ::testing::Test {
 protected:
  KitTest();
  ~KitTest() override;

  // Writes a file (bytes as given) into the temporary folder; answers its host path.
  std::string WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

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
  StartAnswer StartSessionWith(const std::function<void(KitMessages&, KitSettings&)>& adjust,
                               const std::string& port = "0", const std::string& displayMode = "1",
                               const std::string& minutes = "180", int16_t commMode = 0);

  TestMachine machine;
  std::string folder;
};

// Lines joined by CR LF, each ended by one: the way the BBSes write their files.
std::string CrLfLines(std::initializer_list<std::string> lines);
