// A one-liners wall: a door built on the Tocsinet kit and nothing else.
//
// Callers read the last 15 lines on the wall and may add one of their own. The wall is one
// file in the door's folder, shared by every node through the kit's shared-file calls: a line
// is added with one append under an exclusive lock and read under a shared one, so callers on
// many nodes at once lose nothing, and whatever someone plants under the wall's name (a link
// to another file, a FIFO, a device) is refused rather than shown or waited on. A caller's
// text reaches other callers only as plain characters: control bytes (ESC among them) are
// taken out when it is written and again when it is shown.
#include <algorithm>
#include <string>
#include <vector>

#include <tocsinet/kit.h>

using namespace tocsinet;

namespace {

const char* const kWallFile = "ONELINER.DAT";
constexpr std::size_t kLinesShown = 15;
constexpr int16_t kLongestLine = 60;
// Far more than 15 lines take; a wall that grew for years is read from its end only.
constexpr std::size_t kWallBytesRead = 16384;
constexpr std::size_t kLongestShown = 200;

// For the sysop's log: why the wall could not be used.
std::string Why(SharedFileResult result) {
  if (result == kSharedFileRefused) return "is not a regular file of its own (a link, a FIFO, a device?)";
  if (result == kSharedFileBusy) return "stayed locked by another node";
  return "could not be read or written (permissions, disk full?)";
}

void TellCaller(SharedFileResult result, const std::string& what) {
  SetColour(12, 0);
  SendLine(result == kSharedFileBusy ? "The wall is busy just now; try again in a moment."
                                     : "The wall cannot be " + what + " just now.");
  WriteLog("oneliners: " + std::string(kWallFile) + " " + Why(result));
}

// True when the wall could be read (an absent wall is an empty one).
bool ShowWall() {
  std::string text;
  const SharedFileResult result = ReadSharedFile(kWallFile, text, kWallBytesRead);
  if (result != kSharedFileDone && result != kSharedFileAbsent) {
    TellCaller(result, "read");
    return false;
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(PlainCharacters(text.substr(at, std::min(end - at, kLongestShown))));
  }
  SetColour(11, 0);
  SendLine("The last words on the wall:");
  SendLine("");
  SetColour(7, 0);
  for (std::size_t i = lines.size() > kLinesShown ? lines.size() - kLinesShown : 0; i < lines.size(); ++i) {
    SendLine("  " + lines[i]);
  }
  SendLine("");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  DoorIdentity door{"oneliners", "One-liners", "1.0",
                    "A one-liners wall: callers read the last 15 lines and may add one.\n", ""};
  InstallHostMachine(argc, argv, door);
  ReadDropFile();
  KitMessages messages;
  KitSettings settings{};
  FillDoorKitTables(messages, settings, door);
  StartDoorSession(messages, settings);
  // The name the board shows its callers by (the handle where the drop file gives one), as
  // the status line and the sysop's log name them too.
  const std::string name = ShownCallerName();

  SendArtFile("WALL");
  if (ShowWall()) {
    SetColour(14, 0);
    SendText("Add a line to the wall, " + PlainCharacters(name) + " (Y/N)? ");
    std::string key;
    do {
      WaitForKey();
      key = GetKey();
    } while (key.empty());
    SendLine("");
    if (key == "Y" || key == "y") {
      std::string text;
      int16_t length = kLongestLine;
      ReadLine("Your line: ", text, 15, 1, length);
      SendLine("");
      text = PlainCharacters(text);
      if (!text.empty()) {
        // The board's name for the caller is plain characters on the wall too, and a newline
        // in it could not start a line of its own.
        const SharedFileResult added = AppendSharedFile(kWallFile, PlainCharacters(name + ": " + text) + "\n");
        if (added == kSharedFileDone) {
          WriteLog("oneliners: " + name + " added a line to the wall");
        } else {
          TellCaller(added, "written");
        }
        SendLine("");
        ShowWall();
      }
    }
  }
  SetColour(10, 0);
  SendLine("Thanks for calling by. Back to the board...");
  DoorExit();
}
