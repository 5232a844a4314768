// The door of this build on a node of the sysop's room, as the room's end-to-end tests start
// it: its caller on a pseudo-terminal and, unless told, its console on another; and the waits
// for what it makes (its socket) by path.
//
// Owns: the test's room folder, the node's DOOR.SYS, starting the door with its caller's line, sound, log and the
// settings given, waiting for its prompt and its socket, the caller's keys and hang-up, and
// polling for a condition outside a program's streams. Does not own: running the program
// (door_process.h), the room folder (the test's), or the sockets' frames (room/).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

// A DOOR.SYS of 36 lines for a caller with this name and security level on the node.
std::string NodeDoorSys(int node, const std::string& name, const std::string& level);

// A test with a temporary folder of its own and the room folder in it.
class RoomTest : public FolderTest {
 protected:
  // The room folder, made (0770) when it is not there yet.
  std::string Room();
};

// A row of a door's screen (80 x 25 cells, each a character and its attribute, as the room
// sends them) as UTF-8, trailing blanks dropped.
std::string ScreenRowText(const uint8_t* cells, int row);

// Whether anything is at path, a link or a socket included (never followed).
bool PathExists(const std::string& path);

// Polls done() every 20 ms until it holds or seconds have passed; answers done().
bool WaitFor(const std::function<bool()>& done, double seconds);

// The door on a node, its caller on a pseudo-terminal.
struct RoomDoor {
  TempFolder folder;
  Pty line, console;
  ProgramRun run;
  int caller = -1;
  int screen = -1;             // the door's own console's stream, when it has one
  int node = 0;
  std::string socket;          // the node's socket in its room, when the test named the room
  std::string program;         // empty: the door of this build
  bool ownsAConsole = true;    // its console a pseudo-terminal named by TOCSINET_CONSOLE; else none said

  // Writes the node's DOOR.SYS and starts the door with its log in its folder, no sound and
  // the settings given (TOCSINET_ROOM among them, or not); never waits.
  bool Launch(int nodeNumber, const std::string& name, const std::string& level,
              const std::vector<std::string>& settings);
  // Pumps until the caller has seen prompt and, when withSocket, socket is there.
  bool WaitUntilReady(const std::string& prompt, bool withSocket);
  // Launch with TOCSINET_ROOM=room and the settings given, socket the node's in it; never
  // waits.
  bool LaunchInRoom(const std::string& room, int nodeNumber, const std::string& name, const std::string& level,
                    const std::vector<std::string>& settings = {});
  // LaunchInRoom, then WaitUntilReady; joins: whether the door is to join the room (else it
  // runs without it, and no socket is awaited).
  bool StartInRoom(const std::string& room, int nodeNumber, const std::string& name, const std::string& level,
                   const std::string& prompt = "--> ", bool joins = true);

  bool CallerSaw(const std::string& text) const;
  void Type(const std::string& text);
  std::string Log() const { return folder.Read("door.log"); }
  // The caller hangs up; waits up to 20 s for the door's end.
  void HangUp();
};
