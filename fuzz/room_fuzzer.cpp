// The sysop's room's frames from a door or a client that sends anything at all, in pieces of
// every size: the reader never holds more than one frame and a piece, a malformed frame
// breaks it for good, and every message applied leaves the node's view in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "room/room_protocol.h"

using namespace tocsinet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte is the size of the pieces the stream arrives in.
  const std::size_t piece = 1 + data[0] % 64;
  RoomFrameReader reader;
  RoomNode node;
  bool dropped = false;
  for (std::size_t at = 1; at < size && !dropped; at += piece) {
    std::size_t count = size - at < piece ? size - at : piece;
    reader.Feed(reinterpret_cast<const char*>(data + at), count);
    if (reader.Pending() > kRoomFrameHeader + kRoomMaxPayload + piece) std::abort();
    while (std::optional<RoomFrame> frame = reader.Next()) {
      if (frame->payload.size() > kRoomMaxPayload) std::abort();
      std::optional<uint16_t> key = DecodeKey(*frame);
      if (key && frame->type != RoomMessage::Key) std::abort();
      if (!ApplyRoomMessage(node, *frame)) {
        dropped = true;
        break;
      }
      if (node.cursorRow < -1 || node.cursorRow >= kScreenRows || node.cursorColumn < -1 ||
          node.cursorColumn >= kScreenColumns) {
        std::abort();
      }
      if (static_cast<uint8_t>(node.state) > static_cast<uint8_t>(DoorState::Ending)) std::abort();
    }
    if (reader.Broken()) {
      // Broken for good: nothing more is read.
      reader.Feed("\x10\x00\x00\x02\x2E\x00", 6);
      if (reader.Next()) std::abort();
      dropped = true;
    }
  }
  return 0;
}
