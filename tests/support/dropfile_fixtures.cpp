// Owns: the drop-file texts of the tests.
#include "tests/support/dropfile_fixtures.h"

#include <vector>

std::string CrLfLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

namespace {

std::string DoorSysLines(const std::string& graphics, const std::string& port, const std::string& minutes) {
  std::vector<std::string> lines(36, "");
  lines[0] = port;
  lines[1] = "38400";
  lines[9] = "TEST CALLER";
  lines[14] = "100";
  lines[18] = minutes;
  lines[19] = graphics;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::string DoorSysText(const std::string& graphics, const std::string& port) {
  return DoorSysLines(graphics, port, "60");
}

std::string DoorSysWithMinutesLeft(const std::string& minutes) { return DoorSysLines("GR", "COM1:", minutes); }

std::string DorinfoText(const std::string& graphics, const std::string& port) {
  // The port here is only the digits: "1" becomes "COM1", whereas DoorSysText takes the whole
  // field, such as "COM1:".
  return CrLfLines({"MY BBS", "SYSOP", "", "COM" + port, "38400 BAUD,N,8,1", " 0", "john", "smith",
                    "Springfield", graphics, "100", "60"});
}

std::string Door32SysText(int handle) {
  // The handle goes in as decimal text, unchecked, so it must be the descriptor's number inside
  // the door.
  return CrLfLines({"2", std::to_string(handle), "38400", "MY BBS", "1", "TEST CALLER", "TESTER", "100", "60",
                    "1", "1"});
}
