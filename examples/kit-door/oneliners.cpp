// A one-liners wall: a door built on the Tocsinet kit and nothing else.
//
// Callers read the last 15 lines on the wall and may add one of their own. The wall is one
// file in the door's folder, shared by every node: a line is added with one append under an
// exclusive lock, and read under a shared one, so callers on many nodes at once lose nothing.
// A caller's text reaches other callers only as plain characters: control bytes (ESC among
// them) are taken out when it is written and again when it is shown.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>

#include <tocsinet/kit.h>

namespace {

const char* const kWallFile = "ONELINER.DAT";
constexpr std::size_t kLinesShown = 15;
constexpr int16_t kLongestLine = 60;

// Plain characters only: a byte below 32 or 127 could move the cursor or start an escape
// sequence on another caller's terminal.
std::string PlainText(const std::string& text) {
  std::string plain;
  for (unsigned char c : text) {
    if (c >= 32 && c != 127) plain += static_cast<char>(c);
  }
  return plain;
}

std::deque<std::string> ReadWall() {
  std::deque<std::string> lines;
  int fd = open(kWallFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  flock(fd, LOCK_SH);
  std::string line;
  char block[4096];
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        lines.push_back(PlainText(line));
        if (lines.size() > kLinesShown) lines.pop_front();
        line.clear();
      } else if (line.size() < 200) {
        line += block[i];
      }
    }
  }
  close(fd);
  return lines;
}

bool AddToWall(const std::string& line) {
  int fd = open(kWallFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) return false;
  flock(fd, LOCK_EX);
  std::string record = line + "\n";
  // Under the lock the wall ends where this line will begin: a write the disk takes only in
  // part is cut back off, so no caller ever reads half a line.
  struct stat before {};
  bool measured = fstat(fd, &before) == 0;
  ssize_t put = write(fd, record.data(), record.size());
  bool written = put == static_cast<ssize_t>(record.size());
  if (!written && put > 0 && measured) {
    int ignored = ftruncate(fd, before.st_size);
    (void)ignored;
  }
  close(fd);
  return written;
}

void ShowWall() {
  SetColour(11, 0);
  SendLine("The last words on the wall:");
  SendLine("");
  for (const std::string& line : ReadWall()) {
    SetColour(7, 0);
    SendLine("  " + line);
  }
  SendLine("");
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
  ShowWall();
  SetColour(14, 0);
  SendText("Add a line to the wall, " + name + " (Y/N)? ");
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
    text = PlainText(text);
    if (!text.empty()) {
      if (AddToWall(name + ": " + text)) {
        TheMachine().WriteLog("oneliners: " + name + " added a line to the wall");
      } else {
        SendLine("The wall cannot be written just now.");
        TheMachine().WriteLog("oneliners: cannot append to " + std::string(kWallFile));
      }
      SendLine("");
      ShowWall();
    }
  }
  SetColour(10, 0);
  SendLine("Thanks for calling by. Back to the board...");
  DoorExit();
}
