// Owns: encoding and decoding the room's frames and messages.
#include "room/room_protocol.h"

#include <cstring>

namespace tocsinet {

namespace {

// A door's own state's name: lower-case letters, digits and minus, 1 to kRoomStateWord.
bool IsStateWord(const std::string& name) {
  if (name.empty() || name.size() > kRoomStateWord) return false;
  // The tests name ASCII ranges outright, so an escape byte, a space or a byte above 127 fails
  // whether char is signed or not.
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

constexpr char kHelloMagic[] = "TSRM";
// The array also holds a closing NUL; this length keeps it off the wire.
constexpr std::size_t kHelloMagicLength = 4;
// Cells between two changes sent along when that is shorter than a new run's header.
constexpr int kLongestSentGap = 2;
constexpr int kScreenCells = kScreenColumns * kScreenRows;

// High byte first. Bits above the low 16 are dropped, so callers bound or split their values
// beforehand: 0x1234 goes out as 0x12, 0x34.
void PutU16(std::string& out, uint32_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}

void PutText(std::string& out, const std::string& text) {
  // The length has to fit the single byte before the text, so a text of 300 bytes goes out as its
  // first 255.
  std::size_t length = text.size() < 255 ? text.size() : 255;
  out += static_cast<char>(length);
  out.append(text, 0, length);
}

// Row and column are judged apart; one off the screen, such as -1, becomes 0xFF, which ReadCursor
// turns back into -1.
void PutCursor(std::string& out, int row, int column) {
  out += static_cast<char>(row >= 0 && row < kScreenRows ? row : 0xFF);
  out += static_cast<char>(column >= 0 && column < kScreenColumns ? column : 0xFF);
}

// Reads a payload front to back; any read past its end marks it bad.
struct PayloadReader {
  // A reference, not a copy: the payload has to outlive the reader.
  const std::string& bytes;
  std::size_t at = 0;
  bool bad = false;

  bool Has(std::size_t n) {
    // The subtraction cannot wrap, since at moves forward only after a successful check and so
    // stays within the payload. Once bad is set it stays set, so after one short read all later
    // ones fail too, and a caller may read several fields and check once at the end.
    if (bytes.size() - at < n) bad = true;
    return !bad;
  }
  uint32_t U8() {
    if (!Has(1)) return 0;
    return static_cast<uint8_t>(bytes[at++]);
  }
  uint32_t U16() {
    // The high byte is read in a statement of its own because the order in which the operands of |
    // are evaluated is not fixed; in one expression the two bytes could be swapped.
    uint32_t high = U8();
    return (high << 8) | U8();
  }
  uint32_t U32() {
    uint32_t high = U16();
    return (high << 16) | U16();
  }
  std::string Text() {
    std::size_t length = U8();
    // A length byte that promises more than is left gives an empty text and marks the payload bad,
    // rather than a shortened text.
    if (!Has(length)) return {};
    std::string text = bytes.substr(at, length);
    at += length;
    return text;
  }
  bool Done() const { return !bad && at == bytes.size(); }
  // The fields read were all there; what a later version appended after them is left.
  bool Enough() const { return !bad; }
};

// A cursor byte pair: a place on the screen, or 0xFF for a cursor off the screen.
bool ReadCursor(PayloadReader& in, RoomNode& node) {
  uint32_t row = in.U8(), column = in.U8();
  if (in.bad) return false;
  // Anything between the last row or column and 0xFF is refused here, before the view's cursor is
  // touched.
  if ((row >= kScreenRows && row != 0xFF) || (column >= kScreenColumns && column != 0xFF)) return false;
  node.cursorRow = row == 0xFF ? -1 : static_cast<int>(row);
  node.cursorColumn = column == 0xFF ? -1 : static_cast<int>(column);
  return true;
}

}  // namespace

// Puts the header before the payload. The payload must be no longer than kRoomMaxPayload, because
// Next() on the other side breaks its stream for good at a greater length.
std::string EncodeRoomFrame(RoomMessage type, const std::string& payload) {
  std::string frame;
  frame.reserve(kRoomFrameHeader + payload.size());
  frame += static_cast<char>(type);
  frame += '\0';
  PutU16(frame, static_cast<uint32_t>(payload.size()));
  frame += payload;
  return frame;
}

std::string EncodeHello(const std::string& node) {
  std::string payload(kHelloMagic, kHelloMagicLength);
  payload += static_cast<char>(kRoomProtocolVersion);
  PutText(payload, node);
  return EncodeRoomFrame(RoomMessage::Hello, payload);
}

std::string EncodeSession(int64_t startTime, int32_t minutesLeft, const std::string& callerName,
                          const std::string& securityLevel, const std::string& location) {
  std::string payload;
  // The time is made unsigned before the shift, so a negative one keeps its bit pattern;
  // ApplyRoomMessage joins the halves and casts back. minutesLeft travels the same way: -1 goes as
  // 0xFFFFFFFF and returns as -1.
  PutU32(payload, static_cast<uint32_t>(static_cast<uint64_t>(startTime) >> 32));
  PutU32(payload, static_cast<uint32_t>(startTime & 0xFFFFFFFF));
  PutU32(payload, static_cast<uint32_t>(minutesLeft));
  PutText(payload, callerName);
  PutText(payload, securityLevel);
  PutText(payload, location);
  return EncodeRoomFrame(RoomMessage::Session, payload);
}

std::string EncodeState(DoorState state, const std::string& ownName) {
  std::string payload(1, static_cast<char>(state));
  // Appended after the state, so a client of the first frames reads the state as it was.
  if (state == DoorState::Own) PutText(payload, ownName);
  return EncodeRoomFrame(RoomMessage::State, payload);
}

// cells must point at kScreenBytes readable bytes. With the two cursor bytes in front the payload
// is 4002 bytes, within the bound.
std::string EncodeScreen(const uint8_t* cells, int cursorRow, int cursorColumn) {
  std::string payload;
  PutCursor(payload, cursorRow, cursorColumn);
  payload.append(reinterpret_cast<const char*>(cells), kScreenBytes);
  return EncodeRoomFrame(RoomMessage::Screen, payload);
}

// Walks the screen once, growing a run from each changed cell it meets. With cells 10, 13 and 17
// changed, the gap of two after 10 is bridged and the gap of three after 13 is not, giving the
// runs (10, 4 cells) and (17, 1 cell). As separate runs lie at least three cells apart, their
// headers cost less than the cells they skip, and the payload stays close to a whole screen's size
// at worst.
std::string EncodeCells(const uint8_t* before, const uint8_t* now, int cursorRow, int cursorColumn,
                        bool cursorMoved) {
  auto differs = [&](int cell) {
    // A cell is two bytes of screen memory, and a change in either one counts.
    return before[cell * 2] != now[cell * 2] || before[cell * 2 + 1] != now[cell * 2 + 1];
  };
  std::string payload;
  PutCursor(payload, cursorRow, cursorColumn);
  bool anyCell = false;
  int cell = 0;
  while (cell < kScreenCells) {
    if (!differs(cell)) {
      ++cell;
      continue;
    }
    int end = cell + 1;
    for (;;) {
      while (end < kScreenCells && differs(end)) ++end;
      // end stays one past the last changed cell while next looks ahead, so unchanged cells after
      // a run's last change are not sent.
      int next = end;
      while (next < kScreenCells && next - end <= kLongestSentGap && !differs(next)) ++next;
      // A bridged gap of two cells costs four bytes, as much as the cell number and count that
      // would open a new run.
      if (next < kScreenCells && next - end <= kLongestSentGap && differs(next)) {
        end = next;
        continue;
      }
      break;
    }
    PutU16(payload, static_cast<uint32_t>(cell));
    PutU16(payload, static_cast<uint32_t>(end - cell));
    // Taken from now, bridged cells included; those are the same in before, so writing them again
    // changes nothing for the client.
    payload.append(reinterpret_cast<const char*>(now + cell * 2), static_cast<std::size_t>(end - cell) * 2);
    anyCell = true;
    cell = end;
  }
  // With a moved cursor and no changed cell the frame still goes, its payload just the two cursor
  // bytes.
  if (!anyCell && !cursorMoved) return {};
  return EncodeRoomFrame(RoomMessage::Cells, payload);
}

std::string EncodeTone(int hertz, int ticks) {
  std::string payload;
  // Clamped, since PutU16 would otherwise keep the low bits: 70000 would arrive as 4464 instead of
  // 65535.
  PutU16(payload, static_cast<uint32_t>(hertz < 0 ? 0 : hertz > 0xFFFF ? 0xFFFF : hertz));
  PutU16(payload, static_cast<uint32_t>(ticks < 0 ? 0 : ticks > 0xFFFF ? 0xFFFF : ticks));
  return EncodeRoomFrame(RoomMessage::Tone, payload);
}

std::string EncodeRefused(const std::string& reason) {
  std::string payload;
  PutText(payload, reason);
  return EncodeRoomFrame(RoomMessage::Refused, payload);
}

std::string EncodeKey(uint16_t key) {
  std::string payload;
  PutU16(payload, key);
  return EncodeRoomFrame(RoomMessage::Key, payload);
}

void RoomFrameReader::Feed(const char* bytes, std::size_t count) {
  // A broken stream takes in nothing more, so a peer that keeps sending cannot grow the buffer.
  if (broken_) return;
  // What has been taken is dropped before the buffer grows, so it never holds more than a
  // frame and one read.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes, count);
}

// Takes one frame per call, so a caller repeats it until it gives nothing, then looks at Broken()
// to tell a bad stream from one still waiting for bytes.
std::optional<RoomFrame> RoomFrameReader::Next() {
  if (broken_ || Pending() < kRoomFrameHeader) return std::nullopt;
  const auto* header = reinterpret_cast<const uint8_t*>(buffer_.data() + start_);
  std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
  // Checked from the header alone, before the payload is waited for, so an oversized length never
  // makes the buffer collect it. The stream has no mark to pick up from after a bad header, hence
  // the lasting broken_.
  if (header[1] != 0 || length > kRoomMaxPayload) {
    broken_ = true;
    return std::nullopt;
  }
  // start_ has not moved, so the same header is read again once more bytes have been fed.
  if (Pending() < kRoomFrameHeader + length) return std::nullopt;
  RoomFrame frame;
  // Any byte is a valid value of this enum, as its underlying type is fixed; a type without a name
  // goes on to the switches below.
  frame.type = static_cast<RoomMessage>(header[0]);
  frame.payload = buffer_.substr(start_ + kRoomFrameHeader, length);
  start_ += kRoomFrameHeader + length;
  return frame;
}

std::string EncodeShellBegan() { return EncodeRoomFrame(RoomMessage::ShellBegan, ""); }

std::string EncodeShellOutput(const char* bytes, std::size_t count) {
  std::string frames;
  // 20000 bytes become frames of 8192, 8192 and 3616 bytes, back to back in one string; a count of
  // 0 gives an empty string and no frame.
  for (std::size_t at = 0; at < count; at += kRoomMaxPayload) {
    std::size_t length = count - at < kRoomMaxPayload ? count - at : kRoomMaxPayload;
    frames += EncodeRoomFrame(RoomMessage::ShellOutput, std::string(bytes + at, length));
  }
  return frames;
}

std::string EncodeShellEnded() { return EncodeRoomFrame(RoomMessage::ShellEnded, ""); }

std::string EncodeNotice(const std::string& text) {
  std::string payload;
  PutText(payload, text);
  return EncodeRoomFrame(RoomMessage::Notice, payload);
}

std::string EncodeShellInput(const char* bytes, std::size_t count) {
  std::string frames;
  // Cut by size alone, so a key's escape sequence may fall across two frames; the payloads have to
  // be passed on in order.
  for (std::size_t at = 0; at < count; at += kRoomMaxPayload) {
    std::size_t length = count - at < kRoomMaxPayload ? count - at : kRoomMaxPayload;
    frames += EncodeRoomFrame(RoomMessage::ShellInput, std::string(bytes + at, length));
  }
  return frames;
}

std::string EncodeWindowSize(int rows, int columns, const std::string& term) {
  std::string payload;
  PutU16(payload, static_cast<uint32_t>(rows));
  PutU16(payload, static_cast<uint32_t>(columns));
  PutText(payload, term);
  return EncodeRoomFrame(RoomMessage::WindowSize, payload);
}

// Fields are stored as they are read, so a false answer can leave the view partly changed; the
// link has to be dropped, not read on.
bool ApplyRoomMessage(RoomNode& node, const RoomFrame& frame) {
  PayloadReader in{frame.payload};
  switch (frame.type) {
    case RoomMessage::Hello: {
      if (!in.Has(kHelloMagicLength + 1) || frame.payload.compare(0, kHelloMagicLength, kHelloMagic) != 0) {
        return false;
      }
      in.at = kHelloMagicLength;
      // Stored before it is compared, because StateText uses the version of a door given up on to
      // show "newer" or "older".
      node.protocolVersion = static_cast<int>(in.U8());
      if (node.protocolVersion != kRoomProtocolVersion) return false;
      node.node = in.Text();
      node.greeted = true;
      return in.Enough();
    }
    case RoomMessage::Session: {
      uint64_t high = in.U32();
      uint64_t low = in.U32();
      node.startTime = static_cast<int64_t>((high << 32) | low);
      node.minutesLeft = static_cast<int32_t>(in.U32());
      node.callerName = in.Text();
      node.securityLevel = in.Text();
      node.location = in.Text();
      node.described = true;
      return in.Enough();
    }
    case RoomMessage::State: {
      uint32_t state = in.U8();
      // Checked before the cast. The test relies on Ending being the highest DoorState, so a state
      // added after it would be refused here.
      if (!in.Enough() || state > static_cast<uint32_t>(DoorState::Ending)) return false;
      node.state = static_cast<DoorState>(state);
      // Cleared for each state, so a name from an earlier Own state does not linger.
      node.ownState.clear();
      if (node.state == DoorState::Own) {
        // A door of the first frames names no state of its own: its one was the alarm.
        std::string name = in.at < frame.payload.size() ? in.Text() : std::string(kRoomAlarmState);
        // The name reaches the sysop's terminal: a plain word or nothing of it.
        node.ownState = in.Enough() && IsStateWord(name) ? name : "own";
      }
      return true;
    }
    case RoomMessage::Screen: {
      // ReadCursor has used the two bytes skipped here; bytes beyond the screen are left unread,
      // as room for later fields.
      if (!ReadCursor(in, node) || frame.payload.size() < 2 + kScreenBytes) return false;
      std::memcpy(node.cells.data(), frame.payload.data() + 2, kScreenBytes);
      node.screenKnown = true;
      return true;
    }
    case RoomMessage::Cells: {
      if (!ReadCursor(in, node)) return false;
      // Runs follow one another to the payload's end. A payload that ends after the cursor is a
      // bare cursor move.
      while (!in.bad && in.at < frame.payload.size()) {
        uint32_t cell = in.U16(), count = in.U16();
        // Both numbers are at most 65535, so their 32-bit sum cannot wrap past the test. On a
        // screen of 2000 cells, cell 1990 with 10 cells fits and cell 1991 with 10 does not.
        if (in.bad || count == 0 || cell + count > kScreenCells || !in.Has(count * 2)) return false;
        std::memcpy(node.cells.data() + cell * 2, frame.payload.data() + in.at, count * 2);
        in.at += count * 2;
      }
      return in.Done();
    }
    case RoomMessage::Tone: {
      // Read just to check the length: a tone leaves no trace in the view, and its values come
      // from DecodeTone.
      in.U16();
      in.U16();
      return in.Enough();
    }
    case RoomMessage::Refused: {
      node.refusal = in.Text();
      return in.Enough();
    }
    case RoomMessage::ShellBegan:
    case RoomMessage::ShellOutput:
    case RoomMessage::ShellEnded:
      // The shell's frames are the client's own business: they change nothing of the view.
      return true;
    case RoomMessage::Notice: {
      node.notice = in.Text();
      ++node.notices;
      return in.Enough();
    }
    case RoomMessage::Key:
    case RoomMessage::ShellInput:
    case RoomMessage::WindowSize:
      // A door that sends a client's message is malformed, unlike one that sends an unknown type,
      // which is passed over below.
      return false;
  }
  // A message of a later version: passed over.
  return true;
}

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// message is added. An unknown type answers false and so is not held against a client.
bool IsDoorMessage(RoomMessage type) {
  switch (type) {
    case RoomMessage::Hello:
    case RoomMessage::Session:
    case RoomMessage::State:
    case RoomMessage::Screen:
    case RoomMessage::Cells:
    case RoomMessage::Tone:
    case RoomMessage::Refused:
    case RoomMessage::ShellBegan:
    case RoomMessage::ShellOutput:
    case RoomMessage::ShellEnded:
    case RoomMessage::Notice:
      return true;
    case RoomMessage::Key:
    case RoomMessage::ShellInput:
    case RoomMessage::WindowSize:
      return false;
  }
  return false;
}

std::optional<std::pair<int, int>> DecodeTone(const RoomFrame& frame) {
  if (frame.type != RoomMessage::Tone || frame.payload.size() < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(frame.payload.data());
  // Bytes 01 B8 00 12 give 440 hertz and 18 ticks.
  return std::pair<int, int>((p[0] << 8) | p[1], (p[2] << 8) | p[3]);
}

std::optional<uint16_t> DecodeKey(const RoomFrame& frame) {
  if (frame.type != RoomMessage::Key || frame.payload.size() < 2) return std::nullopt;
  // The casts to uint8_t matter where char is signed: a low byte of 0xE0 would extend to 0xFFE0
  // and overwrite the scan code.
  return static_cast<uint16_t>((static_cast<uint8_t>(frame.payload[0]) << 8) | static_cast<uint8_t>(frame.payload[1]));
}

std::optional<RoomWindow> DecodeWindowSize(const RoomFrame& frame) {
  if (frame.type != RoomMessage::WindowSize) return std::nullopt;
  PayloadReader in{frame.payload};
  RoomWindow window;
  window.rows = static_cast<int>(in.U16());
  window.columns = static_cast<int>(in.U16());
  // The size is required and the terminal's name is not: a bad size voids the frame, while a
  // missing or odd name just leaves term empty.
  if (!in.Enough() || window.rows < 1 || window.rows > 1000 || window.columns < 1 || window.columns > 1000) {
    return std::nullopt;
  }
  std::string term = in.Text();
  bool plain = !in.bad && !term.empty() && term.size() <= 64;
  for (char c : term) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '+' || c == '-');
  }
  if (plain) window.term = term;
  return window;
}

std::string DoorStateName(const RoomNode& node) {
  switch (node.state) {
    case DoorState::OnLine: return "on-line";
    case DoorState::Chat: return "chat";
    case DoorState::Shell: return "shell";
    // An Own state that came without a name still shows a word.
    case DoorState::Own: return node.ownState.empty() ? "own" : node.ownState;
    case DoorState::Ending: return "ending";
  }
  return "on-line";
}

// The state is tested as well as the name, since a door may call its own state something else.
bool InAlarm(const RoomNode& node) { return node.state == DoorState::Own && node.ownState == kRoomAlarmState; }

}  // namespace tocsinet
