// The room's frames: what a door writes is what a client reads, however the stream is cut;
// a malformed frame or message is refused, a message of a later version is passed over; the
// changes of the screen rebuild it exactly.
#include "room/room_protocol.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

using namespace tocsinet;

namespace {

// Drains the reader until Next gives nothing, which happens both when the bytes so far end inside
// a frame and when the reader is broken. A caller who must tell these apart asks Broken or Pending
// afterwards.
std::vector<RoomFrame> ReadAll(RoomFrameReader& reader) {
  std::vector<RoomFrame> frames;
  while (std::optional<RoomFrame> frame = reader.Next()) frames.push_back(*frame);
  return frames;
}

// A cell is two bytes, the character at the even offset and its attribute at the odd one, so an
// all-zero array would not be a blank screen.
std::array<uint8_t, kScreenBytes> Blank() {
  std::array<uint8_t, kScreenBytes> cells{};
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  return cells;
}

TEST(RoomProtocolTest, ADoorsGreetingReadsBackWhateverTheStreamIsCutAt) {
  std::array<uint8_t, kScreenBytes> cells = Blank();
  std::memcpy(cells.data(), "H\x0Fi\x1F", 4);
  // The caller's name holds a high byte and an escape sequence on purpose: decoding has to hand it
  // back byte for byte, so whoever prints the name cannot count on it being plain text.
  const std::string stream = EncodeHello("7") + EncodeSession(1766620800, 42, "J\xE9r\x1B[2Jome", "50", "Paris") +
                             EncodeState(DoorState::Own, kRoomAlarmState) + EncodeScreen(cells.data(), 24, 79) +
                             EncodeTone(330, 2);
  // Offsets 0 to 40 are tried one by one, so cuts fall inside the first header and inside short
  // fields; the stride of 97 keeps the long screen frame from costing thousands of rounds. The
  // subtraction is unsigned and needs a stream of at least 40 bytes, which the screen frame alone
  // guarantees.
  for (std::size_t cut = 0; cut <= stream.size(); cut += (cut < 40 || cut > stream.size() - 40) ? 1 : 97) {
    RoomFrameReader reader;
    reader.Feed(stream.data(), cut);
    // Reading between the two feeds matters: frames complete before the cut come out now, and the
    // reader must hold the partial one until its remaining bytes arrive. At cut 0 the first feed
    // is empty, at the full size the second one is.
    std::vector<RoomFrame> frames = ReadAll(reader);
    reader.Feed(stream.data() + cut, stream.size() - cut);
    for (RoomFrame& frame : ReadAll(reader)) frames.push_back(frame);
    ASSERT_EQ(frames.size(), 5u) << "cut at " << cut;
    RoomNode node;
    // The tone, frame 4, is left out here and checked through DecodeTone below.
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(ApplyRoomMessage(node, frames[i])) << i;
    EXPECT_EQ(node.node, "7");
    EXPECT_EQ(node.startTime, 1766620800);
    EXPECT_EQ(node.minutesLeft, 42);
    EXPECT_EQ(node.callerName, "J\xE9r\x1B[2Jome");
    EXPECT_EQ(node.securityLevel, "50");
    EXPECT_EQ(node.location, "Paris");
    EXPECT_EQ(node.state, DoorState::Own);
    EXPECT_EQ(DoorStateName(node), "alarm");
    EXPECT_EQ(node.cells, cells);
    EXPECT_EQ(node.cursorRow, 24);
    EXPECT_EQ(node.cursorColumn, 79);
    EXPECT_EQ(DecodeTone(frames[4]), (std::pair<int, int>(330, 2)));
    EXPECT_EQ(reader.Pending(), 0u);
  }
}

TEST(RoomProtocolTest, ChangedCellsRebuildTheScreenExactly) {
  // A fixed seed and plain remainders, not library distributions, give the same rounds on every
  // platform, so a failing round number can be reproduced.
  std::mt19937 random(14);
  std::array<uint8_t, kScreenBytes> before = Blank();
  for (int round = 0; round < 200; ++round) {
    std::array<uint8_t, kScreenBytes> now = before;
    // A few scattered changes, a run, or a whole new screen.
    int changes = round % 10 == 0 ? kScreenBytes : static_cast<int>(random() % 40);
    // Offsets are bytes, not cells, so a change may touch only the character or only the
    // attribute, and the cell must still be sent. The same offset can be drawn twice, so even the
    // kScreenBytes draws of every tenth round leave some bytes as they were.
    for (int i = 0; i < changes; ++i) now[random() % kScreenBytes] = static_cast<uint8_t>(random());
    // Bytes 3900 to 3999 are cells 1950 to 1999, so this run ends exactly on the last cell, the
    // furthest a run may reach.
    if (round % 7 == 0) std::memset(now.data() + 3900, 'x', 100);
    int row = static_cast<int>(random() % 25), column = static_cast<int>(random() % 80);
    // The number of changes can be 0, yet each round must give exactly one frame, since the cursor
    // still has to arrive. The true asks for that; with false, as in the last check, an unchanged
    // screen encodes to an empty string.
    std::string frame = EncodeCells(before.data(), now.data(), row, column, true);
    // However scattered the changes, they have to fit in a single frame.
    ASSERT_LE(frame.size(), kRoomFrameHeader + kRoomMaxPayload);
    RoomFrameReader reader;
    reader.Feed(frame.data(), frame.size());
    std::vector<RoomFrame> frames = ReadAll(reader);
    ASSERT_EQ(frames.size(), 1u);
    RoomNode node;
    // A Cells frame holds only differences, so the node must start from the same screen the
    // encoder compared against; from any other, unsent cells would stay wrong.
    node.cells = before;
    ASSERT_TRUE(ApplyRoomMessage(node, frames[0]));
    ASSERT_EQ(node.cells, now) << "round " << round;
    EXPECT_EQ(node.cursorRow, row);
    EXPECT_EQ(node.cursorColumn, column);
    before = now;
  }
  EXPECT_EQ(EncodeCells(before.data(), before.data(), 0, 0, false), "") << "nothing changed, nothing sent";
}

// Refusal happens at two levels: the reader breaks on a bad header, while a well-framed but wrong
// message leaves the reader and is turned down by ApplyRoomMessage.
struct MalformedCase {
  const char* name;
  std::string bytes;
  bool readerBreaks;  // the frame itself is bad, not only its message
};

// Wraps any type number and payload in a correct header, so that only the message can be at fault.
std::string Frame(uint8_t type, const std::string& payload) {
  return EncodeRoomFrame(static_cast<RoomMessage>(type), payload);
}

// Bytes containing zeros are given with an explicit length, because a bare literal would end at
// the first zero. Literals are split, as in "\x02" "abcd", because a hex escape would swallow the
// following hex digits. For the run past the last cell, 0x07CF is 1999 and the count is 2, so it
// needs cells 1999 and 2000, but 25 by 80 ends at 1999. The cursor case has row 0x19, 25, where 24
// is the last.
const std::vector<MalformedCase> kMalformedCases = {
    {"a reserved byte that is not zero", std::string("\x10\x01\x00\x02\x00\x41", 6), true},
    {"a length over the bound", std::string("\x04\x00\x20\x01", 4), true},
    {"a key from a door", Frame(16, "ab"), false},
    {"a hello of another version", Frame(1, std::string("TSRM\x02\x01" "1", 7)), false},
    {"a hello without its mark", Frame(1, std::string("XXXX\x01\x01" "1", 7)), false},
    {"a state out of range", Frame(3, "\x05"), false},
    {"a screen one byte short", Frame(4, std::string(2 + kScreenBytes - 1, '\0')), false},
    {"a cursor off the screen", Frame(5, std::string("\x19\x00", 2)), false},
    {"a run past the last cell", Frame(5, std::string("\x00\x00\x07\xCF\x00\x02" "abcd", 10)), false},
    {"a run of no cells", Frame(5, std::string("\x00\x00\x00\x00\x00\x00", 6)), false},
    {"a run shorter than it says", Frame(5, std::string("\x00\x00\x00\x00\x00\x02" "ab", 8)), false},
    {"a text longer than the session", Frame(2, std::string(12, '\0') + "\x09" "abc"), false},
    {"a tone of one byte", Frame(6, "\x01"), false},
    {"a refusal without its text", Frame(7, ""), false},
};

class RoomMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RoomMalformedTest, IsRefused) {
  const MalformedCase& c = GetParam();
  RoomFrameReader reader;
  reader.Feed(c.bytes.data(), c.bytes.size());
  std::optional<RoomFrame> frame = reader.Next();
  // The over-long case supplies a header and no payload, so the reader has to break on the
  // declared length alone instead of waiting for more bytes.
  if (c.readerBreaks) {
    EXPECT_FALSE(frame);
    EXPECT_TRUE(reader.Broken());
    // Broken for good: a good frame after it is not read.
    std::string good = EncodeKey(0x2E00);
    reader.Feed(good.data(), good.size());
    EXPECT_FALSE(reader.Next());
    return;
  }
  // In the other cases the frame itself must come out, or the refusal below would prove nothing
  // about the message.
  ASSERT_TRUE(frame);
  RoomNode node;
  EXPECT_FALSE(ApplyRoomMessage(node, *frame));
}

INSTANTIATE_TEST_SUITE_P(Room, RoomMalformedTest, ::testing::ValuesIn(kMalformedCases), CaseName);

// What a later version may add: messages of new types anywhere after the greeting, and
// fields at the end of a message. A reader of today takes everything it knows, exactly.
TEST(RoomProtocolTest, WhatALaterVersionAddsIsPassedOver) {
  std::array<uint8_t, kScreenBytes> cells = Blank();
  std::memcpy(cells.data(), "N\x0Ew", 3);
  // The header carries the payload's length, so bytes merely appended to a finished frame would be
  // read as the start of the next one. The payload is therefore cut out, lengthened and framed
  // again under the type found in byte 0.
  auto extended = [](const std::string& frame, const std::string& more) {
    std::string payload = frame.substr(kRoomFrameHeader) + more;
    return EncodeRoomFrame(static_cast<RoomMessage>(static_cast<uint8_t>(frame[0])), payload);
  };
  // Unknown types stand between known ones, one with the largest payload and one with none, so
  // skipping has to use the declared length exactly or the known messages after them would be
  // lost.
  const std::string stream = extended(EncodeHello("12"), "\x01\x02later") + Frame(40, "a new message") +
                             extended(EncodeSession(1766620800, 9, "ANN", "20", "Oslo"), "more") +
                             Frame(200, std::string(kRoomMaxPayload, 'z')) + Frame(99, "") +
                             extended(EncodeState(DoorState::Chat), "x") +
                             extended(EncodeScreen(cells.data(), 3, 4), "trailing") +
                             extended(EncodeTone(880, 3), "\x00\x00") + Frame(41, "a client's new message");
  RoomFrameReader reader;
  reader.Feed(stream.data(), stream.size());
  std::vector<RoomFrame> frames = ReadAll(reader);
  ASSERT_EQ(frames.size(), 9u);
  RoomNode node;
  // An unknown type counts as success: ApplyRoomMessage returns true and leaves the node as it
  // was.
  for (const RoomFrame& frame : frames) ASSERT_TRUE(ApplyRoomMessage(node, frame)) << static_cast<int>(frame.type);
  EXPECT_EQ(node.node, "12");
  EXPECT_EQ(node.callerName, "ANN");
  EXPECT_EQ(node.location, "Oslo");
  EXPECT_EQ(node.minutesLeft, 9);
  EXPECT_EQ(node.state, DoorState::Chat);
  EXPECT_EQ(node.cells, cells);
  EXPECT_EQ(node.cursorRow, 3);
  // Index 7 is the tone, since the unknown frames are counted too.
  EXPECT_EQ(DecodeTone(frames[7]), (std::pair<int, int>(880, 3)));
  EXPECT_TRUE(node.refusal.empty());
  // Not being a door message is not by itself a reason for refusal: type 41 was passed over above,
  // while a key, whose type is known to be a client's, is refused.
  EXPECT_FALSE(IsDoorMessage(static_cast<RoomMessage>(41)));
  EXPECT_TRUE(IsDoorMessage(RoomMessage::Refused));
}

TEST(RoomProtocolTest, ARefusalSaysWhy) {
  std::string bytes = EncodeHello("3") + EncodeRefused("the door has 8 watchers already");
  RoomFrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  RoomNode node;
  // The refusal is an ordinary message after the greeting; applying it succeeds, and its text
  // stays on the node.
  for (const RoomFrame& frame : ReadAll(reader)) ASSERT_TRUE(ApplyRoomMessage(node, frame));
  EXPECT_EQ(node.refusal, "the door has 8 watchers already");
}

TEST(RoomProtocolTest, AKeyIsTheOnlyThingAClientSends) {
  RoomFrameReader reader;
  // The state frame is there to show that DecodeKey gives nothing for another type instead of
  // reading its payload as a key.
  std::string bytes = EncodeKey(0x2E00) + EncodeKey(0x1C0D) + EncodeState(DoorState::Chat);
  reader.Feed(bytes.data(), bytes.size());
  std::vector<RoomFrame> frames = ReadAll(reader);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(DecodeKey(frames[0]), 0x2E00);
  EXPECT_EQ(DecodeKey(frames[1]), 0x1C0D);
  EXPECT_FALSE(DecodeKey(frames[2]));
  RoomNode node;
  EXPECT_FALSE(ApplyRoomMessage(node, frames[0])) << "a door never sends a key";
}

// A door's own state travels after the state byte: a client of the first frames still reads
// state 3, which was the alarm, and a door of the first frames, which sends no name, is read
// as in its alarm. The name reaches the sysop's terminal, so only a plain word is kept.
TEST(RoomProtocolTest, ADoorsOwnStateIsNamedAndReadAsBefore) {
  EXPECT_EQ(EncodeState(DoorState::Own, "alarm")[kRoomFrameHeader], '\x03');
  // A name travels as one length byte and then its text, so "alarm" becomes 05 and five letters.
  auto named = [](const std::string& name) { return std::string(1, static_cast<char>(name.size())) + name; };
  struct Case {
    const char* what;
    std::string payload;  // of the State frame
    std::string shown;
    bool alarm;
  };
  // A missing name and an empty one differ: 03 alone is read as the alarm, while 03 00 is shown as
  // "own" and raises none. A bad name does not refuse the message either: 03 05 with only three
  // letters after it is still applied, and just the name is dropped.
  const std::vector<Case> cases = {
      {"a door of the first frames", "\x03", "alarm", true},
      {"the alert program", "\x03" + named("alarm"), "alarm", true},
      {"another door's own state", "\x03" + named("meeting"), "meeting", false},
      {"control bytes", "\x03" + named("\x1b[2J"), "own", false},
      {"capitals", "\x03" + named("Alarm"), "own", false},
      {"an empty name", "\x03" + named(""), "own", false},
      {"too long", "\x03" + named(std::string(kRoomStateWord + 1, 'a')), "own", false},
      {"cut short", "\x03\x05" "ala", "own", false},
      {"a kit state with bytes after it", "\x01" + named("alarm"), "chat", false},
  };
  for (const Case& c : cases) {
    RoomFrameReader reader;
    const std::string bytes = EncodeRoomFrame(RoomMessage::State, c.payload);
    reader.Feed(bytes.data(), bytes.size());
    std::vector<RoomFrame> frames = ReadAll(reader);
    ASSERT_EQ(frames.size(), 1u) << c.what;
    RoomNode node;
    ASSERT_TRUE(ApplyRoomMessage(node, frames[0])) << c.what;
    EXPECT_EQ(DoorStateName(node), c.shown) << c.what;
    // The alarm is checked apart from the shown name, so that a door whose name was dropped is not
    // taken for one in alarm.
    EXPECT_EQ(InAlarm(node), c.alarm) << c.what;
  }
  // Leaving the own state forgets its name.
  RoomFrameReader reader;
  const std::string bytes = EncodeState(DoorState::Own, "meeting") + EncodeState(DoorState::OnLine);
  reader.Feed(bytes.data(), bytes.size());
  RoomNode node;
  for (RoomFrame& frame : ReadAll(reader)) ASSERT_TRUE(ApplyRoomMessage(node, frame));
  EXPECT_EQ(DoorStateName(node), "on-line");
  EXPECT_TRUE(node.ownState.empty());
}

}  // namespace

namespace {

// For a frame that is not usable the sizes and the terminal are placeholders; the test returns
// before comparing them.
struct WindowCase {
  const char* name;
  std::string frame;
  bool usable;
  int rows, columns;
  std::string term;
};

// Builds the payload by hand, so the terminal field can be left out entirely. Both sizes are two
// bytes, high byte first: 24 by 80 is 00 18 00 50.
std::string WindowFrame(int rows, int columns, const std::string& tail) {
  std::string payload;
  payload += static_cast<char>(rows >> 8);
  payload += static_cast<char>(rows & 0xFF);
  payload += static_cast<char>(columns >> 8);
  payload += static_cast<char>(columns & 0xFF);
  return EncodeRoomFrame(RoomMessage::WindowSize, payload + tail);
}

// A bad terminal name costs only the name: the size is still taken and term is empty. A bad size
// refuses the whole window. The bounds are tried from both sides, 1000 accepted and 1001 columns
// refused, and a name of 65 characters is already too long.
const std::vector<WindowCase> kWindowCases = {
    {"a window and its terminal", EncodeWindowSize(25, 80, "xterm-256color"), true, 25, 80, "xterm-256color"},
    {"a large window", EncodeWindowSize(1000, 1000, "screen.xterm"), true, 1000, 1000, "screen.xterm"},
    {"no terminal named", WindowFrame(24, 80, ""), true, 24, 80, ""},
    // TERM goes into the shell's environment: nothing but a plain name is taken.
    {"a terminal name with a blank", EncodeWindowSize(24, 80, "xterm; rm -rf ~"), true, 24, 80, ""},
    {"a terminal name with an escape", EncodeWindowSize(24, 80, "x\x1b]0;t\x07"), true, 24, 80, ""},
    {"a terminal name with a slash", EncodeWindowSize(24, 80, "../../x"), true, 24, 80, ""},
    {"a terminal name too long", EncodeWindowSize(24, 80, std::string(65, 'x')), true, 24, 80, ""},
    {"no rows", EncodeWindowSize(0, 80, "xterm"), false, 0, 0, ""},
    {"too many columns", EncodeWindowSize(24, 1001, "xterm"), false, 0, 0, ""},
    {"too short to hold a size", EncodeRoomFrame(RoomMessage::WindowSize, "\x00\x18\x00"), false, 0, 0, ""},
    {"another message", EncodeKey(0x2400), false, 0, 0, ""},
};

class RoomWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RoomWindowTest, AClientsWindowIsTakenOnlyWhenUsable) {
  const WindowCase& c = GetParam();
  RoomFrameReader reader;
  reader.Feed(c.frame.data(), c.frame.size());
  std::optional<RoomFrame> frame = reader.Next();
  ASSERT_TRUE(frame);
  std::optional<RoomWindow> window = DecodeWindowSize(*frame);
  // Asserted, not expected, because the comparisons below read the window and need it to be there
  // when the case says so.
  ASSERT_EQ(window.has_value(), c.usable);
  if (!window) return;
  EXPECT_EQ(window->rows, c.rows);
  EXPECT_EQ(window->columns, c.columns);
  EXPECT_EQ(window->term, c.term);
}

INSTANTIATE_TEST_SUITE_P(Room, RoomWindowTest, ::testing::ValuesIn(kWindowCases), CaseName);

}  // namespace

TEST(RoomProtocolTest, TheShellsFramesCarryAnyBytesAndChangeNothingOfTheView) {
  std::string output;
  // Three full payloads and 5 bytes more, running through all 256 byte values, so the encoder must
  // split the output into four frames, the last holding 5 bytes.
  for (int i = 0; i < 3 * static_cast<int>(kRoomMaxPayload) + 5; ++i) output += static_cast<char>(i % 256);
  const std::string stream = EncodeHello("4") + EncodeShellBegan() + EncodeShellOutput(output.data(), output.size()) +
                             EncodeShellEnded() + EncodeNotice("Keys were dropped.");
  RoomFrameReader reader;
  reader.Feed(stream.data(), stream.size());
  RoomNode node;
  std::string got;
  int frames = 0;
  while (std::optional<RoomFrame> frame = reader.Next()) {
    ++frames;
    ASSERT_TRUE(ApplyRoomMessage(node, *frame)) << static_cast<int>(frame->type);
    EXPECT_TRUE(IsDoorMessage(frame->type));
    // The payload is the raw output with nothing around it, so joining the payloads in order gives
    // back the original.
    if (frame->type == RoomMessage::ShellOutput) got += frame->payload;
  }
  EXPECT_EQ(frames, 1 + 1 + 4 + 1 + 1) << "a long stretch of output is several frames";
  EXPECT_EQ(got, output);
  // Shell output does not count as the door's screen: only a greeting, shell frames and a notice
  // came, so the screen is still unknown.
  EXPECT_FALSE(node.screenKnown);
  EXPECT_EQ(node.notice, "Keys were dropped.");
  EXPECT_EQ(node.notices, 1u);
  // A client's frames are never a door's: a door that sends one is malformed.
  for (const std::string& client : {EncodeShellInput("ls\r", 3), EncodeWindowSize(25, 80, "xterm")}) {
    // Each client frame gets its own reader and is well formed, so the refusal comes from its type
    // alone.
    RoomFrameReader clientReader;
    clientReader.Feed(client.data(), client.size());
    std::optional<RoomFrame> frame = clientReader.Next();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(IsDoorMessage(frame->type));
    EXPECT_FALSE(ApplyRoomMessage(node, *frame));
  }
}
