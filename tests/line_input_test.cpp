// Line input: the painted field, the editing keys, upper case, the colour put back.
#include <string>
#include <vector>

#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Runs ReadLine on the test machine and checks the line from three sides: the string handed back,
// the bytes sent to the caller, and the sysop's screen. Keys are queued before the call or
// scheduled with At to arrive during it, because the test itself gets no turn until ReadLine
// returns or ends the program. Start must come first: it opens the session and then empties
// machine.sent, so the session's opening output stays out of the comparisons.
class LineInputTest : public KitTest {
 protected:
  void Start(const std::string& displayMode = "1") {
    StartSession("1", displayMode);
    machine.sent.clear();
  }
};

struct LineCase {
  const char* name;
  int16_t length;
  std::vector<uint8_t> extendedKeys;  // local extended keys, queued first
  std::string localKeys;
  std::string callerBytes;
  std::string result;
  std::string echo;  // what the caller gets between the painted field and the final CR LF
  int16_t lengthAfter;
};

// The echo of n erased keys: step back, blank the character, step back again.
std::string Erase(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "\b \b";
  return text;
}

// For the DEL row: "abc" less two is "a", then "d" makes "ad"; of the next three DELs two erase
// and the third finds the field empty and sends nothing, hence Erase(2) twice. Literals are split
// after a hex escape where the next letter is a hex digit, which would otherwise join the escape.
// The row with a NUL gives its size, or the string would stop there.
const std::vector<LineCase> kLineCases = {
    {"length 0 takes nothing", 0, {}, "", "abc\r", "", "", 0},
    {"keys past the length are dropped; BS frees a place", 3, {}, "abcde\bx\r", "", "abx",
     "abc" + Erase(1) + "x", 3},
    {"ESC in an empty field sends nothing", 5, {}, "\x1B\r", "", "", "", 5},
    {"ESC after three keys erases them", 5, {}, "", "abc\x1B" "d\r", "d", "abc" + Erase(3) + "d", 5},
    {"BS in an empty field sends nothing", 5, {}, "\bq\r", "", "q", "q", 5},
    {"extended keys and a caller's NUL are dropped", 5, {72, 59}, "", std::string("\0z\r", 3), "z",
     "z", 5},
    {"TAB and LF are taken as they are", 5, {}, "\t\n\r", "", "\t\n", "\t\n", 5},
    {"the caller's DEL erases as BS does", 5, {}, "", "abc\x7F\x7F" "d\x7F\x7F\x7F" "e\r", "e",
     "abc" + Erase(2) + "d" + Erase(2) + "e", 5},
    {"the caller's arrow and function keys are dropped whole", 9, {}, "",
     "a\x1B[Ab\x1BOPc\x1B[15~d\x1B[1;5De\x1B[?25hf\r", "abcdef", "abcdef", 9},
    {"a broken-off sequence loses no Enter", 5, {}, "", "ab\x1B[12\r", "ab", "ab", 5},
    {"a negative length upper-cases and is written back", -20, {}, "hello world, this is too long\r",
     "", "HELLO WORLD, THIS IS", "HELLO WORLD, THIS IS", 20},
    {"the local side first, then the caller's", 6, {}, "ab", "cd\r", "abcd", "abcd", 6},
    {"the most negative length becomes the longest field", -32768, {}, "a\r", "", "A", "A", 32767},
};

class LineCaseTest : public LineInputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCaseTest, ReadsTheLine) {
  const LineCase& c = GetParam();
  Start();
  ASSERT_EQ(gKit.currentAttribute, 7);
  for (uint8_t scan : c.extendedKeys) machine.QueueExtended(scan);
  machine.QueueText(c.localKeys);
  machine.FeedCaller(c.callerBytes);
  // Not empty at the start, so the rows that expect an empty result also prove that old text is
  // dropped.
  std::string result = "old";
  int16_t length = c.length;
  // Field colours equal to the current ones: no colour codes, so the bytes are the field
  // and the echo alone.
  ReadLine("> ", result, 7, 0, length);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(length, c.lengthAfter);
  // Built from the length written back, not the one passed in: -20 paints 20 blanks and then
  // ESC[20D. Length 0 paints no blanks but still expects ESC[0D.
  const std::string field =
      std::string(static_cast<std::size_t>(c.lengthAfter), ' ') + "\x1B[" + std::to_string(c.lengthAfter) + "D";
  // Compares the whole output, so a dropped key that sent even one byte would fail here.
  EXPECT_EQ(machine.sent, "> " + field + c.echo + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, LineCaseTest, ::testing::ValuesIn(kLineCases), CaseName);

TEST_F(LineInputTest, PaintsTheFieldInItsColoursAndPutsTheColourBackOnEnter) {
  Start();
  SetColour(14, 2);
  ASSERT_EQ(gKit.currentAttribute, 0x2E);
  // SetColour may already have sent its code; the checks below look only at what follows this
  // point.
  const std::size_t before = machine.sent.size();
  machine.QueueText("xy\r");
  std::string result;
  int16_t length = 4;
  ReadLine("Name: ", result, 15, 1, length);
  EXPECT_EQ(result, "xy");
  EXPECT_EQ(gKit.currentAttribute, 0x2E);
  // The field follows the prompt on the local screen, in bright white on blue.
  EXPECT_EQ(machine.RowTextTrimmed(1), "Name: xy");
  // The prompt fills columns 1 to 6, so a field of 4 covers 7 to 10, including the two places left
  // untyped. The attribute is background * 16 + foreground: 1 * 16 + 15 = 0x1F.
  for (int column = 7; column <= 10; ++column) EXPECT_EQ(machine.AttrAt(1, column), 0x1F) << column;
  EXPECT_EQ(machine.AttrAt(1, 1), 0x2E);
  const std::string sent = machine.sent.substr(before);
  // With fewer than two bytes, size() - 2 below would wrap around.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
  EXPECT_EQ(sent.find("\r\n"), sent.size() - 2) << "one CR LF, at the end";
  ASSERT_NE(sent.find("    \x1B[4D"), std::string::npos);
  EXPECT_GT(sent.find("    \x1B[4D"), sent.find("Name: "));
}

// A plain-text terminal is sent no cursor code: BS takes its cursor back to the field's
// start. The sysop's screen shows the same: the first key stands at the field's start.
TEST_F(LineInputTest, TheFieldGoesBackByCursorCodeOrInPlainTextByBackspaces) {
  const struct {
    const char* mode;
    std::string field;
  } cases[] = {{"0", "     \b\b\b\b\b"}, {"1", "     \x1B[5D"}, {"2", "     \x1B[5D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("display mode ") + c.mode);
    // The cases share one machine and the global kit state, so the state is reset before each
    // session.
    gKit = KitState{};
    Start(c.mode);
    SendText("Name:");
    // Taken from the cursor rather than fixed; cursorRow counts from 0 and RowTextTrimmed from 1.
    const int row = machine.cursorRow + 1;
    // Drops "Name:", which was sent outside ReadLine.
    machine.sent.clear();
    machine.QueueText("x\r");
    std::string result;
    int16_t length = 5;
    ReadLine("", result, 7, 0, length);
    EXPECT_NE(machine.sent.find(c.field + "x"), std::string::npos) << machine.sent;
    if (c.mode == std::string("0")) {
      EXPECT_EQ(machine.sent.find('\x1B'), std::string::npos) << machine.sent;
    }
    EXPECT_EQ(machine.RowTextTrimmed(row), "Name:x") << "the key is shown at the field's start";
  }
}

TEST_F(LineInputTest, TheSysopCanChatInTheMiddleOfALineAndTheLineGoesOn) {
  Start();
  // Alt-C opens the chat and the later ESC closes it. The caller types last, so the keys belong to
  // the line and not to the chat.
  machine.At(5, [&] { machine.QueueAlt(46); });
  machine.At(10, [&] { machine.QueueText("\x1B"); });
  machine.At(15, [&] { machine.FeedCaller("ok\r"); });
  std::string result;
  int16_t length = 10;
  ReadLine("? ", result, 7, 0, length);
  EXPECT_EQ(result, "ok");
  // ESC in an empty field leaves no trace, so only this text shows that the chat really ran.
  EXPECT_NE(machine.sent.find("Sysop Chat Mode Ended."), std::string::npos);
}

TEST_F(LineInputTest, TheSysopsExitKeyEndsTheProgramFromInsideTheLine) {
  Start();
  machine.FeedCaller("ab");
  // No Enter is ever queued, so it is Alt-X that ends the wait.
  machine.At(20, [&] { machine.QueueAlt(45); });
  std::string result;
  int16_t length = 10;
  EXPECT_TRUE(Ends([&] { ReadLine("? ", result, 7, 0, length); }));
  // The keys taken before the end are already in the caller's string, though ReadLine never
  // finished the line.
  EXPECT_EQ(result, "ab");
}

}  // namespace
