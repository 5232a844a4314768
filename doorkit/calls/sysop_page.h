// Paging the sysop, and the door's own code run around the sysop's chat and shell.
//
// Owns: PagingHours and gPagingHours, PageSysop, DoorHooks and gDoorHooks, and the door's
// calls that set them (SetPagingHours, SetChatHooks, SetShellHooks).
// Does not own: the chat and the shell themselves (doorkit/chat), which run the hooks.
#pragma once

#include <cstdint>

#include "tocsinet/kit.h"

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

// What the chat and the shell call as they begin and once they are over (the hooks, and the
// page's note that the sysop has chatted).
void ChatStarting();
void ChatEnded();
void ShellStarting();
void ShellEnded();

}  // namespace tocsinet
