// The door author's calls that wait for keys: the one-key answer, More? and paging, the
// filtered line, files with the stop and pause keys, the hot-key and lightbar menus, the
// sysop's page and the door's hooks around the chat and the shell.
#include <string>
#include <vector>

#include "doorkit/calls/door_calls.h"
#include "doorkit/chat/chat.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

const std::string kEsc = "\x1B";
// PC scan codes as the sysop's keyboard gives them.
constexpr uint8_t kScanDown = 80, kScanF1 = 59;

// The door's texts, hooks and paging hours are globals that outlive a test, so each test starts by
// resetting them. The hooks are cleared again at the end, so that no later session calls a
// function that a finished test installed. PageTest relies on the order: its constructor runs
// after this one and sets its hooks then.
class DoorCallsTest : public KitTest {
 protected:
  DoorCallsTest() {
    gDoorTexts = DoorTexts{};
    gDoorHooks = DoorHooks{};
    gPagingHours = PagingHours{};
  }
  ~DoorCallsTest() override { gDoorHooks = DoorHooks{}; }
  // What the session sends while it opens is thrown away, so a test can compare machine.sent with
  // exactly what its own call sent. Display mode 0 is plain text, 1 is ANSI and 2 is AVATAR.
  void Start(const std::string& displayMode = "1") {
    StartSession("1", displayMode);
    machine.sent.clear();
  }
};

// --- One key from a set ---

struct AskCase {
  const char* name;
  std::string keys;
  std::vector<uint8_t> extendedKeys;  // the sysop's, queued first
  std::string localKeys;
  std::string callerBytes;
  // Spelt as the set has it, not as the key was typed: n against YN is answered as N, and Y
  // against yn as y.
  char answer;
};

// Keys that are no answer stand ahead of the one that is. In the arrow-key row the set is AY, so
// an A let through from the end of ESC [ A would be answered in place of the expected Y.
const std::vector<AskCase> kAskCases = {
    {"a key of the set, in the other case", "YN", {}, "", "qxn", 'N'},
    {"the set's own case is answered", "yn", {}, "", "Y", 'y'},
    {"a caller's arrow key is dropped whole, its letters too", "AY", {}, "", "\x1B[A\x1BOPy", 'Y'},
    {"the sysop's function key is dropped", "12", {kScanF1}, "2", "", '2'},
    {"Enter answers where the set has it", "YN\r", {}, "", "\r", '\r'},
    {"an empty set takes any one-byte key", "", {}, "", "\x1B[Bz", 'z'},
    {"digits", "123", {}, "", "0a3", '3'},
};

class AskKeyTest : public DoorCallsTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskKeyTest, AnswersTheKeyOfTheSet) {
  const AskCase& c = GetParam();
  Start();
  for (uint8_t scan : c.extendedKeys) machine.QueueExtended(scan);
  machine.QueueText(c.localKeys);
  machine.FeedCaller(c.callerBytes);
  EXPECT_EQ(AskKey(c.keys), c.answer);
  EXPECT_EQ(machine.sent, "") << "nothing is echoed";
}

INSTANTIATE_TEST_SUITE_P(Keys, AskKeyTest, ::testing::ValuesIn(kAskCases), CaseName);

TEST_F(DoorCallsTest, AKeyWaitStillEndsAnIdleCaller) {
  // No key is ever fed, so only the idle limit of 60 seconds can end this wait.
  StartSessionWith([](KitMessages&, KitSettings& s) { s[kSettingIdleSeconds] = 60; }, "1");
  EXPECT_TRUE(Ends([] { AskKey("YN"); }));
  EXPECT_NE(machine.sent.find("User inactivity timeout"), std::string::npos);
}

// Every waiting call lets a caller who hangs up go, and serves the sysop's Alt keys.
struct WaitingCall {
  const char* name;
  void (*run)();
};

// Each entry must still be waiting when the tests' timed events come, 20 to 60 ticks on. The
// paused file gets there through the p that both tests feed, and the page through a ring time of
// 600 seconds.
const std::vector<WaitingCall> kWaitingCalls = {
    {"AskKey", [] { AskKey("YN"); }},
    {"AskMore", [] { AskMore(); }},
    {"InputLine", [] { InputLine("? ", 5); }},
    {"ShowLightbarMenu", [] { ShowLightbarMenu({{1, 1, "One", 'O'}, {2, 1, "Two", 'T'}}, 0); }},
    {"ShowHotKeyMenu", [] { ShowHotKeyMenu("NOMENU", "AB"); }},
    {"SendFileWithKeys paused", [] { SendFileWithKeys("PAUSED.ASC"); }},
    {"PageSysop", [] { PageSysop(); }},
};

class WaitingCallTest : public DoorCallsTest, public ::testing::WithParamInterface<WaitingCall> {};

TEST_P(WaitingCallTest, ACallerWhoHangsUpIsLetGo) {
  WriteFile("PAUSED.ASC", "one\r\ntwo\r\n");
  Start();
  gPagingHours.ringSeconds = 600;
  machine.FeedCaller("p");  // the file's pause key; dropped by the others
  machine.At(machine.ticks + 40, [this] { machine.DropCarrier(); });
  EXPECT_TRUE(Ends(GetParam().run));
  // Asserted, not just expected, because back() on an empty vector is undefined.
  ASSERT_FALSE(machine.logLines.empty());
  EXPECT_NE(machine.logLines.back().find("arrier"), std::string::npos) << machine.logLines.back();
}

TEST_P(WaitingCallTest, TheSysopsTimeKeysAreServed) {
  WriteFile("PAUSED.ASC", "one\r\ntwo\r\n");
  Start();
  gPagingHours.ringSeconds = 600;
  const int32_t before = ReadMinutesLeft();
  machine.FeedCaller("p");
  machine.At(machine.ticks + 20, [this] { machine.QueueAlt(131); });  // Alt-equals: a minute more
  // The hang-up is here only to end the wait after the Alt key has been served; the test above
  // checks the result of Ends.
  machine.At(machine.ticks + 60, [this] { machine.DropCarrier(); });
  Ends(GetParam().run);
  // The net change is the minute added: the three seconds or so of waiting must not cost one.
  EXPECT_EQ(ReadMinutesLeft() - before, 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, WaitingCallTest, ::testing::ValuesIn(kWaitingCalls), CaseName);

// --- More? and paging ---

TEST_F(DoorCallsTest, MoreAsksAndTakesItsPromptOff) {
  const struct {
    const char* keys;
    bool answer;
  } cases[] = {{"y", true}, {"\r", true}, {"xN", false}};
  for (const auto& c : cases) {
    Start();
    machine.FeedCaller(c.keys);
    EXPECT_EQ(AskMore(), c.answer) << c.keys;
    // The prompt is 11 characters wide. Taking it off means 12 backspaces, 11 spaces over the text
    // and 12 backspaces again.
    const std::string back(12, '\b');
    EXPECT_EQ(machine.sent, "More Y/N ? " + back + std::string(11, ' ') + back) << c.keys;
    EXPECT_EQ(machine.RowTextTrimmed(1), "") << "the prompt is gone from the screen";
  }
}

TEST_F(DoorCallsTest, PagedLinesAskAfterEveryScreenfulButOneRow) {
  Start();
  Pager pager;
  pager.rows = 4;
  // Yes at the first prompt, no at the second.
  machine.FeedCaller("yn");
  int sent = 0;
  for (int i = 1; i <= 10; ++i) {
    if (SendPagedLine(pager, "line " + std::to_string(i))) ++sent;
  }
  EXPECT_EQ(sent, 6);
  EXPECT_TRUE(pager.stopped);
  const std::size_t firstPrompt = machine.sent.find("More Y/N ? ");
  EXPECT_EQ(machine.sent.substr(0, firstPrompt), "line 1\r\nline 2\r\nline 3\r\n");
  EXPECT_EQ(machine.sent.find("line 7"), std::string::npos);
  EXPECT_NE(machine.sent.find("line 6"), std::string::npos);
}

TEST_F(DoorCallsTest, APagerTakesTheCallersRowsFromTheDropFile) {
  std::string doorSys;
  const char* lines[] = {"COM1:", "38400", "8", "1", "19200", "Y", "Y", "Y", "Y", "JANE DOE", "HERE", "1", "2",
                         "PW", "50", "12", "01/01/94", "3600", "60", "GR", "6", "Y", "1", "7", "12/31/99", "14",
                         "Y", "0", "0", "0", "999999", "01/01/94", "C:\\", "C:\\", "Sysop", "JANEY"};
  for (const char* line : lines) doorSys += std::string(line) + "\r\n";
  // The file and the command tail must be in place before ReadDropFile, and that comes before the
  // session. The 21st line, 6, is the screen length: the test never sets the pager's rows, and
  // five lines go out before the prompt.
  WriteFile("DOOR.SYS", doorSys);
  machine.commandTail = "DOOR.SYS";
  ReadDropFile();
  Start();
  machine.FeedCaller("n");
  Pager pager;
  for (int i = 1; i <= 10; ++i) SendPagedLine(pager, "x");
  EXPECT_EQ(pager.rows, 6);
  EXPECT_EQ(machine.sent.substr(0, machine.sent.find("More")), std::string("x\r\n").append("x\r\nx\r\nx\r\nx\r\n"));
}

// --- The filtered line ---

struct InputCase {
  const char* name;
  int length;
  int filter;
  std::string callerBytes;
  std::string result;
  std::string echo;  // between the painted field and the final CR LF
};

// Wiping one character takes three bytes: back, a space over it, and back again.
std::string Erase(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\b \b";
  return text;
}

// In the DEL and BS row, DEL takes the b of ab, c is typed, and two backspaces take c and then a,
// so d is left alone. With both filters set digits win, and x9y8 gives 98. Some literals are split
// because a hex escape would otherwise swallow a following letter such as c or d.
const std::vector<InputCase> kInputCases = {
    {"a plain length; keys past it are dropped", 3, kInputAny, "abcdef\r", "abc", "abc"},
    {"digits only", 6, kInputDigits, "a1b2-3 4\r", "1234", "1234"},
    {"upper case", 10, kInputUpper, "abc Xy\r", "ABC XY", "ABC XY"},
    {"digits and upper case together", 5, kInputDigits | kInputUpper, "x9y8\r", "98", "98"},
    {"control characters are never taken", 5, kInputAny, "\x01\t\n\x07z\r", "z", "z"},
    {"DEL and BS erase", 5, kInputAny, "ab\x7F" "c\b\bd\r", "d", "ab" + Erase(1) + "c" + Erase(2) + "d"},
    {"ESC empties the field", 5, kInputAny, "abc\x1B" "d\r", "d", "abc" + Erase(3) + "d"},
    {"escape sequences are dropped whole", 9, kInputAny, "a\x1B[Ab\x1BOPc\x1B[15~d\r", "abcd", "abcd"},
    {"upper-half letters are kept", 4, kInputAny, "\x82t\xE9\r", "\x82t\xE9", "\x82t\xE9"},
    {"a negative length takes nothing", -4, kInputAny, "abc\r", "", ""},
};

class InputLineTest : public DoorCallsTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputLineTest, TakesWhatTheFilterLets) {
  const InputCase& c = GetParam();
  Start();
  machine.FeedCaller(c.callerBytes);
  EXPECT_EQ(InputLine("> ", c.length, c.filter), c.result);
  // A negative length is painted as a field of 0. It has to be raised before the cast below, which
  // would turn -4 into a huge count.
  const int painted = c.length < 0 ? 0 : c.length;
  // For a length of 3 this is three spaces and then ESC [3D, which takes the cursor back to the
  // field's first column. A field of 0 still sends ESC [0D.
  const std::string field = std::string(static_cast<std::size_t>(painted), ' ') + "\x1B[" + std::to_string(painted) + "D";
  EXPECT_EQ(machine.sent, "> " + field + c.echo + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Filters, InputLineTest, ::testing::ValuesIn(kInputCases), CaseName);

TEST_F(DoorCallsTest, AnInputFieldIsPaintedInItsColoursAndTheyArePutBack) {
  Start("2");
  const int16_t kept = gKit.currentAttribute;
  machine.FeedCaller("hi\r");
  // With an empty prompt the field starts at row 1, column 1, and its colour command is the first
  // thing sent. Foreground 15 on background 1 makes 1 * 16 + 15 = 0x1F.
  EXPECT_EQ(InputLine("", 4, kInputAny, 15, 1), "hi");
  EXPECT_EQ(machine.sent.substr(0, 3), std::string("\x16\x01\x1F"));
  EXPECT_EQ(machine.AttrAt(1, 1), 0x1F);
  EXPECT_EQ(machine.AttrAt(1, 4), 0x1F) << "the whole field is painted";
  EXPECT_EQ(gKit.currentAttribute, kept);
}

// --- Files with keys ---

const std::string kThreeLines = "one\r\ntwo\r\nthree\r\n";

// The heading's form feed clears the caller's screen: an ANSI terminal is cleared as
// ClearScreen clears it, since xterm and PuTTY take no form feed for a clear.
std::string Heading() {
  // Call this after Start, since the mode, the reset string and the message all come from gKit. In
  // ANSI mode substr(1) drops the form feed at the front of the message, and the reset, clear and
  // home sequences take its place.
  return gKit.displayMode == kDisplayAnsi ? gKit.ansiReset + "\x1B[2J\x1B[H" + gKit.messages[10].substr(1)
                                          : gKit.messages[10];
}

TEST_F(DoorCallsTest, AFileIsSentWholeWithItsHeading) {
  // 0x1A is the DOS end-of-file mark: neither it nor the text behind it may reach the caller.
  WriteFile("NEWS.ASC", kThreeLines + "\x1A" "SAUCE");
  for (const char* mode : {"0", "1", "2"}) {
    // A fresh kit state for each round, so that nothing carries over from the previous mode's
    // session.
    gKit = KitState{};
    Start(mode);
    EXPECT_EQ(SendFileWithKeys("NEWS"), kFileSent);
    EXPECT_EQ(machine.sent, Heading() + kThreeLines) << mode;
    EXPECT_EQ(machine.RowTextTrimmed(1), "Press S to Stop or P to Pause") << mode;
    EXPECT_EQ(machine.RowTextTrimmed(4), "three") << mode;
  }
}

TEST_F(DoorCallsTest, TheStopAndPauseKeysActBetweenLines) {
  // The keys are waiting before the file starts, yet the first line still goes out, because they
  // are looked at after a line and not before it. In px the x ends the pause and is used up by it;
  // in pS the same wait takes the S as a stop.
  const struct {
    const char* name;
    std::string keys;
    int16_t answer;
    std::string body;
  } cases[] = {
      {"S stops after the line it came in", "s", kFileStopped, "one\r\n"},
      {"P pauses until the next key", "px", kFileSent, kThreeLines},
      {"S while paused stops", "pS", kFileStopped, "one\r\n"},
      {"other keys are dropped", "qz", kFileSent, kThreeLines},
  };
  WriteFile("NEWS.ASC", kThreeLines);
  for (const auto& c : cases) {
    Start();
    machine.FeedCaller(c.keys);
    EXPECT_EQ(SendFileWithKeys("NEWS"), c.answer) << c.name;
    EXPECT_EQ(machine.sent, Heading() + c.body) << c.name;
  }
}

TEST_F(DoorCallsTest, ATextFileIsPagedByTheCallersRowsButArtIsNot) {
  // Both files have 30 lines, so length cannot be what spares the art from paging.
  std::string text, art;
  for (int i = 1; i <= 30; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
    art += kEsc + "[1;33mrow " + std::to_string(i) + "\r\n";
  }
  WriteFile("LONG.ASC", text);
  WriteFile("LONG.ANS", art);
  Start();
  // The caller says no at the prompt (typed once the file has stopped for it).
  machine.At(machine.ticks + 3, [this] { machine.FeedCaller("n"); });
  // No drop file was read, so the screen counts as 24 rows: 23 lines and the prompt. Saying no
  // there gives the same answer as the stop key.
  EXPECT_EQ(SendFileWithKeys("LONG.ASC"), kFileStopped);
  EXPECT_NE(machine.sent.find("line 23\r\nMore Y/N ? "), std::string::npos);
  EXPECT_EQ(machine.sent.find("line 24"), std::string::npos);
  machine.sent.clear();
  // Without an extension the name is found as LONG.ANS in ANSI mode, although LONG.ASC is there
  // too.
  EXPECT_EQ(SendFileWithKeys("LONG"), kFileSent);
  EXPECT_EQ(machine.sent, Heading() + art);
}

TEST_F(DoorCallsTest, NoFileSaysSo) {
  Start();
  EXPECT_EQ(SendFileWithKeys("NOSUCH"), kFileNotFound);
  EXPECT_EQ(machine.sent, "\r\n\r\nData file not found.\r\n");
}

TEST_F(DoorCallsTest, AHotKeyMenuIsCutShortByAKeyOfItsSet) {
  WriteFile("MENU.ANS", kEsc + "[1mA) Vote\r\nB) Results\r\nQ) Quit\r\n");
  Start();
  machine.FeedCaller("xb");
  // The x is dropped, and the b is taken after the first line and answered as the set's B. Unlike
  // SendFileWithKeys, the menu sends no heading.
  EXPECT_EQ(ShowHotKeyMenu("MENU", "ABQ"), 'B');
  EXPECT_EQ(machine.sent, kEsc + "[1mA) Vote\r\n") << "the rest of the menu is not sent";
}

TEST_F(DoorCallsTest, AHotKeyMenuSentWholeWaitsForAKeyOfItsSet) {
  WriteFile("MENU.ANS", "A) Vote\r\nQ) Quit\r\n");
  Start();
  // The keys come three ticks later, once the whole menu is out; fed beforehand, the q would cut
  // it short.
  machine.At(machine.ticks + 3, [this] { machine.FeedCaller("zq"); });
  EXPECT_EQ(ShowHotKeyMenu("MENU", "AQ"), 'Q');
  EXPECT_EQ(machine.sent, "A) Vote\r\nQ) Quit\r\n");
}

// --- The lightbar ---

const std::vector<LightbarItem> kItems = {
    {3, 10, "Vote", 'V'}, {4, 10, "Results", 'R'}, {5, 10, "Quit", 'Q'}};

struct LightbarCase {
  const char* name;
  const char* mode;
  std::vector<uint8_t> sysopExtended;
  std::string callerBytes;
  int start;
  // An index into the items, counted from 0, or -1 when the caller gives up.
  int answer;
};

// A start of 9 is past the three items and falls back to 0, so Enter answers 0. An ESC by itself
// gives up, whereas the arrows also begin with ESC and must be read whole, or moving the bar would
// leave the menu.
const std::vector<LightbarCase> kLightbarCases = {
    {"Enter takes the lit item", "1", {}, "\r", 1, 1},
    {"the caller's down arrow moves the bar", "1", {}, "\x1B[B\x1B[B\r", 0, 2},
    {"up from the first goes round to the last", "2", {}, "\x1B[A\r", 0, 2},
    {"the sysop's arrows move it too", "1", {kScanDown}, "\r", 0, 1},
    {"an item's key takes it at once", "2", {}, "q", 0, 2},
    {"ESC gives up", "1", {}, "\x1B", 0, -1},
    {"a start beyond the items lights the first", "1", {}, "\r", 9, 0},
    {"plain text: the list and a key", "0", {}, "xr", 0, 1},
    {"plain text: ESC gives up", "0", {}, "\x1B", 0, -1},
};

class LightbarTest : public DoorCallsTest, public ::testing::WithParamInterface<LightbarCase> {};

TEST_P(LightbarTest, ChoosesAnItem) {
  const LightbarCase& c = GetParam();
  Start(c.mode);
  const int16_t kept = gKit.currentAttribute;
  for (uint8_t scan : c.sysopExtended) machine.QueueExtended(scan);
  machine.FeedCaller(c.callerBytes);
  EXPECT_EQ(ShowLightbarMenu(kItems, c.start), c.answer);
  EXPECT_EQ(gKit.currentAttribute, kept) << "the colours in use are put back";
}

INSTANTIATE_TEST_SUITE_P(Keys, LightbarTest, ::testing::ValuesIn(kLightbarCases), CaseName);

TEST_F(DoorCallsTest, TheLitItemIsDrawnInTheBarsColours) {
  Start("1");
  // After one move down the bar stands on the second item.
  machine.FeedCaller("\x1B[B");
  // The look at the screen has to happen while the menu is still waiting, so it is timed and feeds
  // the Enter itself afterwards. An Enter sent along with the arrow would end the menu first. Row
  // 3 must be back in 0x07, and row 4 lit in 0x1F.
  machine.At(machine.ticks + 3, [this] {
    EXPECT_EQ(machine.Text(3, 10, 4), "Vote");
    EXPECT_EQ(machine.AttrAt(3, 10), 0x07);
    EXPECT_EQ(machine.Text(4, 10, 7), "Results");
    EXPECT_EQ(machine.AttrAt(4, 10), 0x1F);
    machine.FeedCaller("\r");
  });
  EXPECT_EQ(ShowLightbarMenu(kItems, 0), 1);
}

TEST_F(DoorCallsTest, APlainLightbarIsAList) {
  Start("0");
  machine.FeedCaller("v");
  std::vector<LightbarItem> items = kItems;
  // An item without a key is offered by its position counted from 1, so the second shows as 2).
  items[1].key = 0;
  EXPECT_EQ(ShowLightbarMenu(items, 0), 0);
  EXPECT_EQ(machine.sent, "V) Vote\r\n2) Results\r\nQ) Quit\r\nYour choice: V\r\n");
}

// --- The sysop's page and the hooks ---

int gBeforeChats = 0, gAfterChats = 0, gBeforeShells = 0, gAfterShells = 0;
std::size_t gSentWhenChatEnded = 0;
// The hooks are free functions with no fixture to reach through, so the PageTest constructor
// leaves its machine here before any of them can run.
TestMachine* gHookMachine = nullptr;

void CountBeforeChat() { ++gBeforeChats; }
void CountAfterChat() {
  ++gAfterChats;
  gSentWhenChatEnded = gHookMachine->sent.size();
}
void CountBeforeShell() { ++gBeforeShells; }
// Sends a text of its own, so that a test can tell from the order of the bytes when the hook ran.
void RedrawAfterShell() {
  ++gAfterShells;
  SendText("[menu]");
}

class PageTest : public DoorCallsTest {
 protected:
  PageTest() {
    gBeforeChats = gAfterChats = gBeforeShells = gAfterShells = 0;
    gHookMachine = &machine;
    SetChatHooks(CountBeforeChat, CountAfterChat);
    SetShellHooks(CountBeforeShell, RedrawAfterShell);
  }
};

TEST_F(PageTest, OutsideThePagingHoursTheSysopIsNotAvailable) {
  Start();
  // The test machine's clock stands just after midnight.
  SetPagingHours(8 * 60, 22 * 60, 30);
  EXPECT_EQ(PageSysop(), kPageNotAvailable);
  EXPECT_EQ(machine.sent, gDoorTexts.pageNotAvailable);
  EXPECT_TRUE(machine.tones.empty()) << "the sysop is not disturbed";
  // Hours that run across midnight take it in.
  SetPagingHours(22 * 60, 60, 1);
  // A start of 1320 above an end of 60 is a span over midnight. It holds the clock's time, so the
  // page rings for its one second and goes unanswered.
  EXPECT_EQ(PageSysop(), kPageNoAnswer);
}

TEST_F(PageTest, HoursOutsideTheDayAreTheDaysEndsAndANegativeRingIsNone) {
  Start();
  SetPagingHours(-300, 5000, -3);
  // -300 is raised to 0 and 5000 lowered to 1440. That leaves the page open all day, so the call
  // below gets past the hours and shows what a negative ring does.
  EXPECT_EQ(gPagingHours.startMinute, 0);
  EXPECT_EQ(gPagingHours.endMinute, 24 * 60);
  EXPECT_EQ(PageSysop(), kPageNoAnswer);
  EXPECT_TRUE(machine.tones.empty()) << "a page that never rings";
}

TEST_F(DoorCallsTest, EachDoorTextIsChangedByItsNameAndAnUnknownNameChangesNothing) {
  struct Named {
    DoorText name;
    std::string* text;
  };
  const Named texts[] = {{kDoorTextPageStart, &gDoorTexts.pageStart},
                         {kDoorTextPageNotAvailable, &gDoorTexts.pageNotAvailable},
                         {kDoorTextPageNoAnswer, &gDoorTexts.pageNoAnswer},
                         {kDoorTextLightbarPrompt, &gDoorTexts.lightbarPlainPrompt}};
  // The texts are checked once more at the end, so a name that wrote into another's text would
  // show.
  for (const Named& named : texts) {
    SetDoorText(named.name, "text " + std::to_string(named.name));
    EXPECT_EQ(*named.text, "text " + std::to_string(named.name));
    EXPECT_EQ(ReadDoorText(named.name), *named.text);
  }
  const DoorText unknown = static_cast<DoorText>(99);
  SetDoorText(unknown, "lost");
  EXPECT_EQ(ReadDoorText(unknown), "");
  for (const Named& named : texts) EXPECT_EQ(*named.text, "text " + std::to_string(named.name));
}

TEST_F(PageTest, APageRingsOutWithoutAnAnswer) {
  Start();
  SetPagingHours(0, 24 * 60, 3);
  SetDoorText(kDoorTextPageNoAnswer, "\r\nNobody home.\r\n");
  EXPECT_EQ(PageSysop(), kPageNoAnswer);
  EXPECT_EQ(machine.sent, gDoorTexts.pageStart + "...\r\nNobody home.\r\n");
  // Three seconds of ringing give three tones and three dots, one of each a second.
  EXPECT_EQ(machine.tones.size(), 3u);
  EXPECT_EQ(gBeforeChats, 0);
}

TEST_F(PageTest, TheCallerMayGiveUpWithEsc) {
  Start();
  // At some 18 ticks a second the page is just into its second second, hence two dots. The a is
  // ignored. ESC ends the page with a bare line end and no no-answer text, though the result is
  // the same kPageNoAnswer.
  machine.At(machine.ticks + 20, [this] { machine.FeedCaller("a\x1B"); });
  EXPECT_EQ(PageSysop(), kPageNoAnswer);
  EXPECT_EQ(machine.sent, gDoorTexts.pageStart + "..\r\n");
}

TEST_F(PageTest, TheSysopAnswersWithAKeyAndTheHooksRunAroundTheChat) {
  Start();
  // The x answers the page and opens the chat; the ESC 15 ticks later closes it.
  machine.At(machine.ticks + 25, [this] { machine.QueueText("x"); });
  machine.At(machine.ticks + 40, [this] { machine.QueueText("\x1B"); });
  EXPECT_EQ(PageSysop(), kPageAnswered);
  EXPECT_EQ(gBeforeChats, 1);
  EXPECT_EQ(gAfterChats, 1);
  const std::string upToHook = machine.sent.substr(0, gSentWhenChatEnded);
  const std::string ended = gKit.messages[6] + "\r\n";
  // Guards the subtraction below: the sizes are unsigned, so a shorter text would wrap round to a
  // huge position.
  ASSERT_GE(upToHook.size(), ended.size());
  EXPECT_EQ(upToHook.substr(upToHook.size() - ended.size()), ended) << "the door redraws after the chat's last words";
}

TEST_F(PageTest, TheShellsHooksLetTheDoorRedraw) {
  Start();
  SysopShell();
  EXPECT_EQ(gBeforeShells, 1);
  EXPECT_EQ(gAfterShells, 1);
  const std::string back = gKit.messages[28] + "\r\n";
  // 6 is the length of [menu]. The hook's text must be the last thing sent, straight after the
  // message that ends the shell.
  EXPECT_EQ(machine.sent.substr(machine.sent.size() - back.size() - 6), back + "[menu]");
}

}  // namespace
