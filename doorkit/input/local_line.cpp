// Owns: ReadLocalLine, a line typed at the sysop's keyboard alone, and asking it again after
// a sysop's chat or shell in the middle of it. It paints and echoes to both screens like
// ReadLine but takes no key from the caller, since what the sysop types may become a command
// line that the door runs.
#include "doorkit/calls/sysop_page.h"

#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "tocsinet/kit.h"

namespace tocsinet {

namespace {

// Throws away what the caller has typed, so that the line never fills up and a hang-up
// behind the typed bytes is still seen. Answers whether the caller typed anything: a key
// from the caller is no idleness, even when it is not taken.
bool DiscardCallerBytes() {
  bool typed = false;
  for (int i = 0; i < 4096 && SerialCharWaiting() != 0; ++i) {
    SerialReadChar();
    typed = true;
  }
  return typed;
}

bool PlainKeyAtHead() {
  uint16_t key = 0;
  return TheMachine().PeekKey(key) && !(CharOf(key) == 0 && IsAltScan(ScanOf(key)));
}

// Waits for a key at the local keyboard while the caller stays watched as in every key
// wait: the sysop's hot keys, the carrier, the time limit, and the idle warning and end
// (idle: no key from either side).
std::string WaitForLocalKey() {
  IdleWatch watch;
  RestartIdleWatch(watch);
  while (true) {
    // A key and an Alt combination typed together reach the keyboard buffer in one read of
    // the sysop's terminal, and the Alt one makes Alt count as held: the poll would take the
    // plain key ahead of it and drop it. So a plain key at the head is the answer's first,
    // and the Alt combination the poll's when the answer asks for the next key.
    if (PlainKeyAtHead()) return ReadLocalKey();
    PollHotKeys();
    if (DiscardCallerBytes()) RestartIdleWatch(watch);
    CheckIdleWatch(watch);
    ReleaseUntilWaitActs(watch);
  }
}

// The line being read, for asking it again after a chat or a shell.
struct ShownLine {
  const std::string& question;
  const std::string& prompt;
  const std::string& typed;
  int foreground, background;
  int keptForeground, keptBackground;
  int16_t maxLength;
};
const ShownLine* gShownLine = nullptr;
// The door's own hooks while the line has put its own in their place.
DoorHooks gHooksBefore;

void SendPromptAndField(const ShownLine& line) {
  SendText(line.prompt);
  SetColour(line.foreground, line.background);
  SendEmptyField(line.maxLength);
}

// The chat and the shell end on a line of their own on both screens: the question follows.
void AskAgain() {
  if (gShownLine == nullptr) return;
  const ShownLine& line = *gShownLine;
  SetColour(line.keptForeground, line.keptBackground);
  if (!line.question.empty()) SendLine(line.question);
  SendPromptAndField(line);
  SendText(line.typed);
}

// The door's own hooks, if any, run first; the line is asked again after them. Kept while
// the line is read, whichever way it ends.
class AskAgainAfterChatAndShell {
 public:
  explicit AskAgainAfterChatAndShell(const ShownLine& line) : kept_(gDoorHooks), keptLine_(gShownLine) {
    gShownLine = &line;
    gHooksBefore = kept_;
    gDoorHooks.afterChat = [] {
      if (gHooksBefore.afterChat != nullptr) gHooksBefore.afterChat();
      AskAgain();
    };
    gDoorHooks.afterShell = [] {
      if (gHooksBefore.afterShell != nullptr) gHooksBefore.afterShell();
      AskAgain();
    };
  }
  ~AskAgainAfterChatAndShell() {
    gDoorHooks = kept_;
    gShownLine = keptLine_;
  }
  AskAgainAfterChatAndShell(const AskAgainAfterChatAndShell&) = delete;
  AskAgainAfterChatAndShell& operator=(const AskAgainAfterChatAndShell&) = delete;

 private:
  DoorHooks kept_;
  const ShownLine* keptLine_;
};

}  // namespace

void ReadLocalLine(const std::string& question, const std::string& prompt, std::string& result, int foreground,
                   int background, int16_t maxLength) {
  result.clear();
  if (maxLength < 0) maxLength = 0;
  const ShownLine shown{question,   prompt,
                        result,     foreground,
                        background, gKit.currentAttribute % 16,
                        gKit.currentAttribute / 16, maxLength};
  const int rememberedForeground = shown.keptForeground;
  const int rememberedBackground = shown.keptBackground;
  SendPromptAndField(shown);
  AskAgainAfterChatAndShell askAgain(shown);
  while (true) {
    char c = WaitForLocalKey()[0];
    switch (c) {
      case '\0':  // an extended key
      case '\n':
      case '\x1A':
        break;
      case '\r':
        SetColour(rememberedForeground, rememberedBackground);
        SendNewLines(1);
        return;
      case '\x1B':
        EraseChars(static_cast<int16_t>(result.size()));
        result.clear();
        break;
      case '\x08':
      case '\x7F':  // DEL: Backspace as most of today's terminals send it
        if (!result.empty()) {
          result.pop_back();
          EraseChars(1);
        }
        break;
      default:
        if (result.size() < static_cast<std::size_t>(maxLength)) {
          SendText(std::string(1, c));
          result += c;
        }
        break;
    }
  }
}

}  // namespace tocsinet
