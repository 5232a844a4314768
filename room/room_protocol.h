// The sysop's room on the wire: the messages between a door and a sysop's program.
//
// Owns: the frame (type, length, payload), the protocol's version, the bound on a frame's
// size, each message's layout, and reading frames out of a byte stream that may stop in the
// middle of one.
// Does not own: the sockets (room_door.cpp, the sysop's program) or what either side does
// with a message.
//
// A frame is four bytes of header, then its payload:
//   byte 0     the message type (RoomMessage)
//   byte 1     0 (reserved; a frame with anything else is malformed)
//   bytes 2-3  the payload's length, big-endian, at most kRoomMaxPayload
// Numbers inside payloads are big-endian; a text is one length byte and that many bytes.
// The door speaks first, with Hello; a client that reads a version it does not know gives
// up. A client sends Key frames, and the shell's frames below, and nothing else.
//
// The sysop's shell runs on a pseudo-terminal of its own, relayed to the one client whose
// Alt-J started it: ShellBegan tells that client the shell is its own now, ShellOutput carries
// the shell's bytes to be passed to its terminal as they are (the sysop's own program, not a
// caller's), ShellEnded gives the client its own drawing back. The client sends its window's
// size (WindowSize, at the start and whenever it changes) and, while the shell is its own, the
// bytes typed (ShellInput).
//
// Growing the protocol: the version changes only for a change an older reader would take
// wrongly. Anything else is added so that older readers pass over it: a new message is a new
// type, which a reader that does not know it skips whole (its length is in the header), and
// a new field goes at the end of a message, where a reader takes the fields it knows and
// leaves the rest (every message but Cells, whose runs fill it to its end).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace tocsinet {

constexpr uint8_t kRoomProtocolVersion = 1;
constexpr std::size_t kRoomFrameHeader = 4;
// A whole screen with its cursor is the largest message; nothing larger is ever needed.
constexpr std::size_t kRoomMaxPayload = 8192;

enum class RoomMessage : uint8_t {
  Hello = 1,    // door: "TSRM", the version, the node
  Session = 2,  // door: start (Unix seconds), minutes left, caller's name, level, location
  State = 3,    // door: a DoorState; for Own, then the name the door gives it
  Screen = 4,   // door: cursor row and column, then all 4000 bytes of screen memory
  Cells = 5,    // door: cursor row and column, then runs of changed cells
  Tone = 6,     // door: hertz and ticks of a tone it plays
  Refused = 7,  // door: a text, why this client is not served (then the door closes it)
  ShellBegan = 8,   // door, to one client: the sysop's shell runs for it now (no payload)
  ShellOutput = 9,  // door, to that client: the shell's bytes for its terminal
  ShellEnded = 10,  // door, to that client: the shell has ended (no payload)
  Notice = 11,      // door: a text for the sysop (keys dropped while a child ran, say)
  Key = 16,         // client: one BIOS key (scan code high, character low)
  ShellInput = 17,  // client: bytes typed for the shell, as its terminal gave them
  WindowSize = 18,  // client: rows and columns of its terminal, then its TERM as a text
};

// The room's view of one door, as a client builds it from the messages.
struct RoomNode {
  std::string node;
  int64_t startTime = 0;  // Unix seconds
  int32_t minutesLeft = 0;
  std::string callerName, securityLevel, location;
  DoorState state = DoorState::OnLine;
  // The name of the door's Own state: a word (kRoomStateWord), else "own". A door of the
  // first frames sends none: its one state of its own was the alarm.
  std::string ownState;
  std::array<uint8_t, kScreenBytes> cells{};
  int cursorRow = 0, cursorColumn = 0;
  bool greeted = false;       // Hello read
  int protocolVersion = 0;    // the version a door's Hello gave, this program's or another
  bool described = false;     // Session read
  bool screenKnown = false;   // a Screen read
  std::string refusal;        // a Refused read: the door's reason
  std::string notice;         // the last Notice read
  uint32_t notices = 0;       // Notices read, so a new one is seen even if its text is the same
};

struct RoomFrame {
  RoomMessage type{};
  std::string payload;
};

// --- Writing ---
std::string EncodeRoomFrame(RoomMessage type, const std::string& payload);
std::string EncodeHello(const std::string& node);
std::string EncodeSession(int64_t startTime, int32_t minutesLeft, const std::string& callerName,
                          const std::string& securityLevel, const std::string& location);
// ownName: the name of an Own state (ignored for the others).
std::string EncodeState(DoorState state, const std::string& ownName = {});
std::string EncodeScreen(const uint8_t* cells, int cursorRow, int cursorColumn);
// The cells of now that differ from before, in runs; short unchanged gaps are sent along
// rather than starting a new run. Empty when neither the cells nor the cursor changed.
std::string EncodeCells(const uint8_t* before, const uint8_t* now, int cursorRow, int cursorColumn,
                        bool cursorMoved);
std::string EncodeTone(int hertz, int ticks);
std::string EncodeRefused(const std::string& reason);
std::string EncodeKey(uint16_t key);
std::string EncodeShellBegan();
// At most kRoomMaxPayload bytes: a longer stretch of output is several frames.
std::string EncodeShellOutput(const char* bytes, std::size_t count);
std::string EncodeShellEnded();
std::string EncodeNotice(const std::string& text);
std::string EncodeShellInput(const char* bytes, std::size_t count);
std::string EncodeWindowSize(int rows, int columns, const std::string& term);

// --- Reading ---
// Frames out of a stream, fed as it comes. Once a frame is malformed (a reserved byte that
// is not 0, a payload over the bound) the reader stays broken: the peer is dropped.
class RoomFrameReader {
 public:
  void Feed(const char* bytes, std::size_t count);
  // The next whole frame, if one has arrived.
  std::optional<RoomFrame> Next();
  bool Broken() const { return broken_; }
  // Bytes fed and not yet taken as frames.
  std::size_t Pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

// Applies a door's message to the node's view; a message of a type this program does not
// know changes nothing. False when the message is malformed (too short, a value out of
// range, a client's Key) and the door is to be dropped.
bool ApplyRoomMessage(RoomNode& node, const RoomFrame& frame);
// Whether a message of this type is one a door sends: a client that sends one is malformed.
bool IsDoorMessage(RoomMessage type);
// A Tone frame's hertz and ticks, or nothing when the frame is anything else.
std::optional<std::pair<int, int>> DecodeTone(const RoomFrame& frame);
// A client's Key frame: the key, or nothing when the frame is anything else (a Key frame
// too short to hold one included).
std::optional<uint16_t> DecodeKey(const RoomFrame& frame);
// A client's window: its size and its terminal's type.
struct RoomWindow {
  int rows = 0, columns = 0;
  std::string term;
};
// A WindowSize frame's window, or nothing when the frame is anything else or holds no
// usable size (rows and columns 1 to 1000). A TERM that is not a plain terminal name (letters,
// digits, . _ + -, at most 64) is left empty: it goes into the shell's environment.
std::optional<RoomWindow> DecodeWindowSize(const RoomFrame& frame);
// The alert program's own state, which the sysop's programs sound and mark.
constexpr const char kRoomAlarmState[] = "alarm";
// The longest name a door's own state may have.
constexpr std::size_t kRoomStateWord = 16;
// The name of the node's state as the room shows it: on-line, chat, shell, ending, or the
// door's own state's name (alarm).
std::string DoorStateName(const RoomNode& node);
// Whether the node is in the alert program's alarm.
bool InAlarm(const RoomNode& node);

}  // namespace tocsinet
