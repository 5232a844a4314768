// A voting booth: a door built on the Tocsinet kit's door calls, with no screen code of its
// own. Callers vote yes or no on the booth's question, with one to five stars for how sure
// they are, and see the tally; the sysop can be paged. Votes are lines in one file in the
// door's folder, shared by every node through the kit's shared-file calls (one append under an
// exclusive lock, the count under a shared one), which refuse whatever someone plants under
// the file's name: a link to another file, a FIFO, a device.
#include <string>

#include <tocsinet/kit.h>

namespace {

const char* const kVotesFile = "BOOTH.DAT";
const char* const kQuestion = "Should the BBS stay open all night?";
// A vote is three bytes: some 350000 of them are counted, and a larger file's latest.
constexpr std::size_t kVotesBytesRead = 1 << 20;

struct Tally {
  int yes = 0, no = 0, stars = 0;
  bool latestOnly = false;
};

// For the caller, and the sysop's log: why the votes could not be used.
void SayWhyNot(SharedFileResult result, const char* what) {
  SendColourLine(result == kSharedFileBusy ? "{bright red}The booth is busy just now; try again in a moment.{grey}"
                                           : std::string("{bright red}The booth could not ") + what + ".{grey}");
  TheMachine().WriteLog(std::string("booth: ") + kVotesFile +
                        (result == kSharedFileRefused ? " is not a regular file of its own (a link, a FIFO, a device?)"
                         : result == kSharedFileBusy  ? " stayed locked by another node"
                                                      : " could not be read or written (permissions, disk full?)"));
}

// False when the votes could not be read (none yet is a tally of none).
bool ReadTally(Tally& tally) {
  std::string votes;
  const SharedFileResult result = ReadSharedFile(kVotesFile, votes, kVotesBytesRead, &tally.latestOnly);
  if (result != kSharedFileDone && result != kSharedFileAbsent) {
    SayWhyNot(result, "count the votes");
    return false;
  }
  // A vote is its letter and its stars, "Y4"; any other line is passed over.
  for (std::size_t at = 0, end; (end = votes.find('\n', at)) != std::string::npos; at = end + 1) {
    if (end - at != 2 || votes[at + 1] < '1' || votes[at + 1] > '5') continue;
    if (votes[at] == 'Y') ++tally.yes;
    if (votes[at] == 'N') ++tally.no;
    if (votes[at] == 'Y' || votes[at] == 'N') tally.stars += votes[at + 1] - '0';
  }
  return true;
}

// The menu, drawn again after the sysop's chat or shell has written over the screen.
void DrawMenu() {
  ClearScreen();
  SendColourLine("{bright yellow on blue} The Voting Booth {grey on black}");
  SendRepeated('-', 40);
  SendLine("");
  // The caller's name is shown as the board gives it, never read as colour codes and never
  // with a control byte that could move the caller's cursor.
  SendColourLine("Hello, {bright cyan}" + WithoutColourCodes(PlainCharacters(ShownCallerName())) + "{grey}. You have " +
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
  const SharedFileResult added = AppendSharedFile(kVotesFile, std::string{vote, stars[0], '\n'});
  if (added == kSharedFileDone) {
    SendColourLine("{bright green}Your vote is in.{grey}");
    TheMachine().WriteLog("booth: a vote was cast");
  } else {
    SayWhyNot(added, "take your vote");
  }
}

void ShowResults() {
  SendLine("");
  Tally tally;
  if (!ReadTally(tally)) return;
  SendColourText("{bright green}Yes {grey}");
  SendRepeated('#', tally.yes > 60 ? 60 : tally.yes);
  SendLine(" " + std::to_string(tally.yes));
  SendColourText("{bright red}No  {grey}");
  SendRepeated('#', tally.no > 60 ? 60 : tally.no);
  SendLine(" " + std::to_string(tally.no));
  const int votes = tally.yes + tally.no;
  if (votes > 0) SendLine("Stars on average: " + std::to_string(tally.stars / votes));
  if (tally.latestOnly) SendLine("(the latest votes only)");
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
