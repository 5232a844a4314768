// A voting booth: a door built on the Tocsinet kit's door calls, with no screen code of its
// own. Callers vote yes or no on the booth's question, with one to five stars for how sure
// they are, and see the tally, a screenful at a time; the sysop can be paged. The menu is an
// art file of the door's folder (BOOTH.ANS, and BOOTH.ASC for a caller without colours) that a
// menu key cuts short, so a caller who knows the keys need not wait for it. Votes are lines in
// one file in the door's folder, shared by every node through the kit's shared-file calls (one
// append under an exclusive lock, the count under a shared one), which refuse whatever someone
// plants under the file's name: a link to another file, a FIFO, a device.
#include <string>
#include <vector>

#include <tocsinet/kit.h>

using namespace tocsinet;

namespace {

const char* const kVotesFile = "BOOTH.DAT";
// The menu's art, chosen by the caller's display mode from BOOTH.AVT, .ANS and .ASC.
const char* const kMenuArt = "BOOTH";
const char* const kMenuKeys = "VRPQ";
const char* const kQuestion = "Should the BBS stay open all night?";
// A vote is three bytes: some 350000 of them are counted, and a larger file's latest.
constexpr std::size_t kVotesBytesRead = 1 << 20;

struct Tally {
  int votes[2] = {};       // yes, no
  int byStars[2][6] = {};  // the same by stars, 1 to 5
  int stars = 0;
  bool latestOnly = false;
};

// For the caller, and the sysop's log: why the votes could not be used.
void SayWhyNot(SharedFileResult result, const char* what) {
  SendColourLine(result == kSharedFileBusy ? "{bright red}The booth is busy just now; try again in a moment.{grey}"
                                           : std::string("{bright red}The booth could not ") + what + ".{grey}");
  WriteLog(std::string("booth: ") + kVotesFile +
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
    if (end - at != 2 || (votes[at] != 'Y' && votes[at] != 'N') || votes[at + 1] < '1' || votes[at + 1] > '5') {
      continue;
    }
    const int side = votes[at] == 'Y' ? 0 : 1, stars = votes[at + 1] - '0';
    ++tally.votes[side];
    ++tally.byStars[side][stars];
    tally.stars += stars;
  }
  return true;
}

bool gMenuArtHere = false;

// The heading, and the menu when its art is missing; drawn again after the sysop's chat or
// shell has written over the screen.
void DrawMenu() {
  ClearScreen();
  SendColourLine("{bright yellow on blue} The Voting Booth {grey on black}");
  SendRepeated('-', 40);
  SendLine("");
  // The caller's name is shown as the board gives it, never read as colour codes and never
  // with a control byte that could move the caller's cursor.
  SendColourLine("Hello, {bright cyan}" + WithoutColourCodes(PlainCharacters(ShownCallerName())) + "{grey}. You have " +
                 std::to_string(ReadMinutesLeft()) + " minutes.");
  SendColourLine("{bright white}" + std::string(kQuestion) + "{grey}");
  SendLine("");
  if (!gMenuArtHere) {
    SendColourLine("{bright green}V{grey}ote  {bright green}R{grey}esults  {bright green}P{grey}age the sysop  "
                   "{bright green}Q{grey}uit");
    SendText("Your choice: ");
  }
}

void RedrawMenu() {
  DrawMenu();
  SendArtFile(kMenuArt);
}

// The menu's art ends with its prompt; a menu key typed meanwhile cuts it short.
char AskMenuChoice() {
  DrawMenu();
  const char choice = ShowHotKeyMenu(kMenuArt, kMenuKeys);
  SetColour(7, 0);
  return choice;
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
    WriteLog("booth: a vote was cast");
  } else {
    SayWhyNot(added, "take your vote");
  }
}

// One line of the tally: a label, a count and a bar.
std::string TallyLine(std::string label, int count) {
  label.resize(12, ' ');
  std::string line = label + std::to_string(count);
  line.resize(18, ' ');
  return line + std::string(count > 60 ? 60 : count, '#');
}

// The tally, a screenful at a time: the pager asks "More" once the caller's screen rows are
// full, and sends nothing more after their N.
void ShowResults() {
  SendLine("");
  Tally tally;
  if (!ReadTally(tally)) return;
  struct Row {
    int colour;
    std::string text;
  };
  std::vector<Row> rows;
  const char* const sides[2] = {"Yes", "No"};
  for (int side = 0; side < 2; ++side) {
    rows.push_back({side == 0 ? 10 : 12, TallyLine(sides[side], tally.votes[side])});
    for (int stars = 5; stars >= 1; --stars) {
      rows.push_back({7, TallyLine("  " + std::string(stars, '*'), tally.byStars[side][stars])});
    }
  }
  const int votes = tally.votes[0] + tally.votes[1];
  if (votes > 0) rows.push_back({7, "Stars on average: " + std::to_string(tally.stars / votes)});
  if (tally.latestOnly) rows.push_back({7, "(the latest votes only)"});
  Pager pager;
  for (const Row& row : rows) {
    SetColour(row.colour, 0);
    if (!SendPagedLine(pager, row.text)) break;
  }
  SetColour(7, 0);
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
  // Found as the kit finds the art itself: in any case of its letters.
  gMenuArtHere = FindFile(std::string(kMenuArt) + ".ASC");
  if (!gMenuArtHere) WriteLog(std::string("booth: no ") + kMenuArt + ".ASC here: the menu is plain text");
  SetChatHooks(nullptr, RedrawMenu);
  SetShellHooks(nullptr, RedrawMenu);

  for (;;) {
    const char choice = AskMenuChoice();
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
