// Owns: the door of this build on a node of the room, for the room's end-to-end tests.
#include "tests/support/room_doors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "room/room_folder.h"

using namespace tocsinet;

// Starts doors on nodes of a room and waits for what they show. StartInRoom goes through
// LaunchInRoom, which notes the node's socket path and names the room in the settings, then
// Launch, which writes the drop file from NodeDoorSys, opens the terminals and runs the door, and
// last WaitUntilReady. The output is gathered in streams of run, where CallerSaw searches the
// caller's.
std::string NodeDoorSys(int node, const std::string& name, const std::string& level) {
  std::vector<std::string> lines(36, "");
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[3] = std::to_string(node);
  lines[9] = name;
  lines[14] = level;
  lines[18] = "60";
  lines[19] = "GR";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string RoomTest::Room() {
  std::string room = folder + "/room";
  // The result is not looked at, so a second call finds the folder there and returns the same
  // path.
  mkdir(room.c_str(), 0770);
  return room;
}

std::string ScreenRowText(const uint8_t* cells, int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    // Rows count from 0 here: row 1 begins at byte 160.
    text += Cp437ToUtf8(cells[static_cast<std::size_t>((row * kScreenColumns + column) * 2)]);
  }
  // For an all-blank row the search gives npos, and npos + 1 is 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so a condition met during the final sleep still counts, and
  // with seconds at 0 done() is asked once.
  return done();
}

bool RoomDoor::Launch(int nodeNumber, const std::string& name, const std::string& level,
                      const std::vector<std::string>& settings) {
  node = nodeNumber;
  // The drop file must be in the folder before the door starts.
  folder.Write("DOOR.SYS", NodeDoorSys(node, name, level));
  if (!line.Open() || (ownsAConsole && !console.Open())) return false;
  ProgramLaunch launch = DoorLaunch(folder.Path());
  if (!program.empty()) launch.program = program;
  launch.environment = {"TOCSINET_LINE=stdio", "TOCSINET_SOUND=none", "TOCSINET_LOG=" + folder.Path() + "/door.log"};
  if (ownsAConsole) launch.environment.push_back("TOCSINET_CONSOLE=" + console.path);
  for (const std::string& setting : settings) launch.environment.push_back(setting);
  launch.input = launch.output = line.slave;
  if (!run.Start(launch)) return false;
  // The door has its own copy by now. With the holder closed, the master can see the hang-up when
  // the door's end closes; the console's slave stays open.
  line.CloseSlave();
  caller = run.Watch(line.master);
  if (ownsAConsole) screen = run.Watch(console.master);
  return true;
}

bool RoomDoor::WaitUntilReady(const std::string& prompt, bool withSocket) {
  // socket is filled in by LaunchInRoom; after a plain Launch on a new RoomDoor it is empty, and
  // waiting for it would run the full 60 seconds.
  return run.PumpUntil([&] { return CallerSaw(prompt) && (!withSocket || PathExists(socket)); }, 60);
}

bool RoomDoor::LaunchInRoom(const std::string& room, int nodeNumber, const std::string& name,
                            const std::string& level, const std::vector<std::string>& settings) {
  socket = RoomSocketPath(room, std::to_string(nodeNumber));
  std::vector<std::string> all = {"TOCSINET_ROOM=" + room};
  all.insert(all.end(), settings.begin(), settings.end());
  return Launch(nodeNumber, name, level, all);
}

bool RoomDoor::StartInRoom(const std::string& room, int nodeNumber, const std::string& name, const std::string& level,
                           const std::string& prompt, bool joins) {
  return LaunchInRoom(room, nodeNumber, name, level) && WaitUntilReady(prompt, joins);
}

bool RoomDoor::CallerSaw(const std::string& text) const {
  return run.Received(caller).find(text) != std::string::npos;
}

void RoomDoor::Type(const std::string& text) { ASSERT_GT(write(line.master, text.data(), text.size()), 0); }

void RoomDoor::HangUp() {
  // The stream is dropped before its descriptor closes, so the run does not go on watching a
  // closed one while it waits for the end.
  run.Unwatch(caller);
  line.CloseMaster();
  run.WaitForEnd(20);
}
