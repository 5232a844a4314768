// A voting booth: a door built on the Tocsinet kit's door calls, with no screen code of its
// own. Callers vote yes or no on the booth's question, with one to five stars for how sure
// they are, and see the tally; the sysop can be paged. Votes are lines in one file in the
// door's folder, shared by every node (one append under a lock).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include <tocsinet/kit.h>

namespace {

const char* const kVotesFile = "BOOTH.DAT";
const char* const kQuestion = "Should the BBS stay open all night?";

struct Tally {
  int yes = 0, no = 0, stars = 0;
};

Tally ReadTally() {
  Tally tally;
  int fd = open(kVotesFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tally;
  flock(fd, LOCK_SH);
  char block[4096];
  ssize_t got;
  std::string line;
  while ((got = read(fd, block, sizeof block)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        if (line.size() < 8) line += block[i];
        continue;
      }
      // A vote is its letter and its stars: "Y4".
      if (line.size() == 2 && line[1] >= '1' && line[1] <= '5') {
        if (line[0] == 'Y') ++tally.yes;
        if (line[0] == 'N') ++tally.no;
        tally.stars += line[1] - '0';
      }
      line.clear();
    }
  }
  close(fd);
  return tally;
}

bool AddVote(char vote, char stars) {
  int fd = open(kVotesFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) return false;
  flock(fd, LOCK_EX);
  const char line[3] = {vote, stars, '\n'};
  const bool written = write(fd, line, sizeof line) == static_cast<ssize_t>(sizeof line);
  close(fd);
  return written;
}

// The menu, drawn again after the sysop's chat or shell has written over the screen.
void DrawMenu() {
  ClearScreen();
  SendColourLine("{bright yellow on blue} The Voting Booth {grey on black}");
  SendRepeated('-', 40);
  SendLine("");
  // The caller's name is shown as the board gives it, never read as colour codes.
  SendColourLine("Hello, {bright cyan}" + WithoutColourCodes(ShownCallerName()) + "{grey}. You have " +
                 std::to_string(MinutesLeft()) + " minutes.");
  SendColourLine("{bright white}" + std::string(kQuestion) + "{grey}");
  SendLine("");
  SendColourLine("{bright green}V{grey}ote  {bright green}R{grey}esults  {bright green}P{grey}age the sysop  "
                 "{bright green}Q{grey}uit");
  SendText("Your choice: ");
}

void Vote() {
  SendLine("");
  SendText("Your vote (Y/N)? ");
  const char vote = AskKey("YN");
  SendLine(std::string(1, vote));
  std::string stars;
  while (stars.empty() || stars[0] < '1' || stars[0] > '5') stars = InputLine("How sure, 1 to 5? ", 1, kInputDigits);
  SendColourLine(AddVote(vote, stars[0]) ? "{bright green}Your vote is in.{grey}"
                                         : "{bright red}The booth could not take your vote.{grey}");
  TheMachine().WriteLog("booth: a vote was cast");
}

void ShowResults() {
  const Tally tally = ReadTally();
  SendLine("");
  SendColourText("{bright green}Yes {grey}");
  SendRepeated('#', tally.yes > 60 ? 60 : tally.yes);
  SendLine(" " + std::to_string(tally.yes));
  SendColourText("{bright red}No  {grey}");
  SendRepeated('#', tally.no > 60 ? 60 : tally.no);
  SendLine(" " + std::to_string(tally.no));
  const int votes = tally.yes + tally.no;
  if (votes > 0) SendLine("Stars on average: " + std::to_string(tally.stars / votes));
}

}  // namespace

int main(int argc, char** argv) {
  DoorIdentity door{"booth", "Booth", "1.0", "A voting booth: callers vote on one question and see the tally.\n", ""};
  InstallHostMachine(argc, argv, door);
  ReadDropFile();
  KitMessages messages;
  KitSettings settings{};
  FillDoorKitTables(messages, settings, door);
  settings[kSettingIdleSeconds] = 300;
  StartDoorSession(messages, settings);
  gDoorHooks.afterChat = DrawMenu;
  gDoorHooks.afterShell = DrawMenu;

  for (;;) {
    DrawMenu();
    const char choice = AskKey("VRPQ");
    SendLine(std::string(1, choice));
    if (choice == 'Q') break;
    if (choice == 'V') Vote();
    if (choice == 'R') ShowResults();
    if (choice == 'P') PageSysop();
    SendText("Press a key... ");
    AskKey("");
  }
  SendLine("Thanks for voting.");
  DoorExit();
}
