// Owns: SysopChat: the shared chat line of both sides, the side texts, the editing keys, the
// word wrap at 80 columns and the sysop's ESC that ends it.
// Does not own: the hot keys that keep working inside it (doorkit/input) or the shell.
#include "doorkit/calls/sysop_page.h"
#include "doorkit/chat/chat.h"

#include <cstddef>
#include <string>

#include "doorkit/exit/exit.h"
#include "doorkit/input/caller_keys.h"
#include "doorkit/input/input.h"
#include "doorkit/output/output.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace tocsinet {

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;

// The chat line wraps when it reaches the screen's width.
constexpr std::size_t kChatWidth = 80;

enum class ChatSide { None, Sysop, Caller };

struct ChatState {
  std::string line;
  ChatSide lastSide = ChatSide::None;
  // A caller's key read in a pass the sysop's key won: it is the next pass's key, ahead of
  // anything on the keyboard, so that no caller byte is lost to the sysop's typing and a
  // sysop who never stops (a paste, a watcher's flood) takes turns with the caller.
  std::string heldCallerKey;
};

// The key of one pass: the sysop's wins; a caller key read in the same pass is held over.
std::string ChooseKey(ChatState& chat, const std::string& sysopKey, const std::string& callerKey) {
  if (!sysopKey.empty()) {
    if (chat.lastSide != ChatSide::Sysop) {
      SendText(gKit.messages[4]);
      chat.lastSide = ChatSide::Sysop;
    }
    return sysopKey;
  }
  if (!callerKey.empty()) {
    if (chat.lastSide != ChatSide::Caller) {
      SendText(gKit.messages[5]);
      chat.lastSide = ChatSide::Caller;
    }
    return callerKey;
  }
  return {};
}

// Adds a character to the line; at 80 characters the unfinished word moves to a new line.
void AddToLine(ChatState& chat, const std::string& key) {
  chat.line += key;
  if (chat.line.size() < kChatWidth) {
    SendText(key);
    return;
  }
  std::size_t blank = chat.line.rfind(' ');
  if (blank == std::string::npos) {
    // No word to carry over: the terminal's own wrap takes the text on.
    chat.line.clear();
    SendText(key);
    return;
  }
  // The 80th character was not shown yet, so 79 - p characters stand after the blank at
  // position p (counted from 1).
  const int position = static_cast<int>(blank) + 1;
  EraseChars(static_cast<int16_t>(79 - position));
  SendNewLines(1);
  chat.line = chat.line.substr(static_cast<std::size_t>(position));
  SendText(chat.line);
}

// The opening text clears the screen with its form feed. An ANSI caller's terminal (xterm,
// PuTTY) does not clear on a form feed while the sysop's screen does, so the two would no
// longer show the same chat: there the clear is ClearScreen's.
void SendChatOpening(const std::string& text) {
  if (gKit.displayMode == kDisplayAnsi && !text.empty() && !gKit.ff.empty() && text.front() == gKit.ff.front()) {
    ClearScreen();
    SendLine(text.substr(1));
    return;
  }
  SendLine(text);
}

}  // namespace

void SysopChat() {
  ChatStarting();
  gKit.settings[16] = 1;
  CurrentMachine().SetDoorState(DoorState::Chat);
  SendChatOpening(gKit.messages[1]);
  LocalWrite(gKit.messages[2]);
  SendLine(gKit.messages[3]);
  PurgeInput();

  ChatState chat;
  for (;;) {
    PollHotKeys();
    std::string callerKey;
    callerKey.swap(chat.heldCallerKey);
    const bool callersTurn = !callerKey.empty();
    if (!callersTurn) {
      // A caller's arrow or function key is dropped whole: no side text, no bytes of it typed.
      callerKey = ReadCallerKey();
      if (callerKey.size() == 2) callerKey.clear();
    }
    // Keys typed with Alt held belong to the hot-key poll.
    std::string sysopKey;
    if (!callersTurn && TestAltKey() == -1) sysopKey = ReadLocalKey();
    if (!sysopKey.empty() && !callerKey.empty()) chat.heldCallerKey = callerKey;

    std::string key = ChooseKey(chat, sysopKey, callerKey);
    if (key.size() == 2) continue;  // an extended local key
    if (key.empty()) {
      // The empty send runs the time check, so the time field and the limit go on.
      SendText(key);
      // Nobody typed: give the processor away until a key or the next tick, as the key
      // wait does, so that a chat does not keep a core busy.
      if (gKit.settings[20] == 1) ReleaseUntilTimeCheckActs();
      continue;
    }
    const char c = key[0];
    if (c == kEnter) {
      chat.line.clear();
      SendNewLines(1);
    } else if (IsEraseKey(c)) {
      if (!chat.line.empty()) {
        chat.line.pop_back();
        EraseChars(1);
      }
    } else if (c == kEscape) {
      if (chat.lastSide == ChatSide::Sysop) break;
      // The caller cannot end the chat.
    } else {
      AddToLine(chat, key);
    }
  }

  SendLine(gKit.messages[6]);
  gKit.settings[15] = 1;
  gKit.settings[16] = 0;
  CurrentMachine().SetDoorState(DoorState::OnLine);
  ChatEnded();
}

}  // namespace tocsinet
