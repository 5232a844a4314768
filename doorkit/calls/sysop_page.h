// Paging the sysop, and the door's own code run around the sysop's chat and shell.
//
// Owns: PagingHours and gPagingHours, PageSysop, DoorHooks and gDoorHooks, and the door's
// calls that set them (SetPagingHours, SetChatHooks, SetShellHooks).
// Does not own: the chat and the shell themselves (doorkit/chat), which run the hooks.
#pragma once

#include <cstdint>

namespace tocsinet {

// When the sysop may be paged, in minutes after midnight on the machine's clock: from start
// up to (not including) end; an end before the start runs across midnight; start equal to end
// is never. Defaults: all day, a page rings 30 seconds.
struct PagingHours {
  int startMinute = 0;
  int endMinute = 24 * 60;
  int ringSeconds = 30;
};
extern PagingHours gPagingHours;

// Sets when the sysop may be paged and how long a page rings, as PagingHours holds them. A
// minute outside 0 to 1440 is taken as the nearest of the two; a negative ring as none.
void SetPagingHours(int startMinute, int endMinute, int ringSeconds);

// What PageSysop answers.
constexpr int16_t kPageNotAvailable = -1;  // outside the paging hours
constexpr int16_t kPageNoAnswer = 0;       // rang out, or the caller gave up with ESC
constexpr int16_t kPageAnswered = 1;       // the sysop chatted with the caller

// Pages the sysop: outside the paging hours gDoorTexts.pageNotAvailable. Else
// gDoorTexts.pageStart, then a tone on the sysop's speaker and a dot to the caller each second
// for gPagingHours.ringSeconds. The sysop answers with any key (or Alt-C): the chat runs, and
// the page answers kPageAnswered once it ends. Rung out: gDoorTexts.pageNoAnswer. The caller
// may give up with ESC. The key wait's rules run all the while.
int16_t PageSysop();

// A door's own code before and after the sysop's chat and shell (null: none), whether the
// sysop's Alt key, a page or the door itself starts them: after them a door redraws its
// screen, which the chat and the shell have written over.
struct DoorHooks {
  void (*beforeChat)() = nullptr;
  void (*afterChat)() = nullptr;
  void (*beforeShell)() = nullptr;
  void (*afterShell)() = nullptr;
};
extern DoorHooks gDoorHooks;

// Sets the door's code before and after the sysop's chat, and before and after the shell
// (null: none), in place of what was set before.
void SetChatHooks(void (*before)(), void (*after)());
void SetShellHooks(void (*before)(), void (*after)());

// What the chat and the shell call as they begin and once they are over (the hooks, and the
// page's note that the sysop has chatted).
void ChatStarting();
void ChatEnded();
void ShellStarting();
void ShellEnded();

}  // namespace tocsinet
