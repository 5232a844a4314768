// Children of the test that are another user, for the tests of trust between users (the
// suite runs as root; a test that needs them skips otherwise).
//
// Owns: who a child becomes (its user, group and further groups), becoming it, and running a
// program of the build as that user with its output read to the end. Does not own: the
// folders or sockets the test gives that user (the test's, fake_door.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/door_process.h"

// Who a child of the test becomes.
struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

// Becomes who, groups first (they need the privilege the user's change gives up).
bool Become(const Identity& who);

// The program with args, run as who with only the settings given (and a PATH); its output
// read to the end. A program still running after 60 seconds is killed.
CapturedRun RunAs(const Identity& who, const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& settings);
