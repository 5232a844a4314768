// Owns: the console's loop on the sysop's terminal.
#include "sysop/node_console.h"

#include <algorithm>

#include "platform/host/host_clock.h"
#include "platform/host/host_own_terminal.h"
#include "platform/host/host_signals.h"
#include "room/room_folder.h"
#include "room/room_link.h"
#include "sysop/alarm_sound.h"
#include "sysop/attach_view.h"
#include "sysop/shell_view.h"

using namespace tocsinet;

namespace {

// A door that was busy, or full, is asked again this often; otherwise the console sleeps
// until its terminal, the folder or the door has news.
constexpr long long kAskAgainMs = 1000;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kWaitingAttribute = 0x07;
constexpr uint8_t kNoticeAttribute = 0x0E;
constexpr uint8_t kHelpAttribute = 0x08;
constexpr std::size_t kNoticeWidth = 76;

enum class Mode { Waiting, Attached, Ended };

// The first door of the room that shows a screen and may be trusted, in the order of the
// nodes' numbers; empty while there is none.
std::string FirstDoorShown(RoomWatch& watch) {
  for (auto& link : watch.Links()) {
    if (link->fd >= 0 && link->distrust.empty() && link->view.screenKnown) return link->node;
  }
  return {};
}

bool AnyAskedAgain(RoomWatch& watch) {
  for (auto& link : watch.Links()) {
    if (link->waiting || (link->gone && !link->refusal.empty())) return true;
  }
  return false;
}

void DrawWaiting(OwnTerminal& console, const std::string& folder, const std::string& node,
                 const std::string& notice) {
  uint8_t* cells = console.Memory();
  BlankCells(cells);
  PutCentred(cells, 11, node.empty() ? "Waiting for a caller on any node..." : "Waiting for a caller on node " + node + "...",
             kWaitingAttribute);
  // The notice in lines that fit, broken at blanks, below the waiting line.
  int row = 13;
  for (std::size_t at = 0; at < notice.size() && row < 23; ++row) {
    std::size_t end = std::min(notice.size(), at + kNoticeWidth);
    if (end < notice.size()) {
      std::size_t blank = notice.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    PutCentred(cells, row, notice.substr(at, end - at), kNoticeAttribute);
    at = end;
    while (at < notice.size() && notice[at] == ' ') ++at;
  }
  PutCentred(cells, 24, folder.empty() ? "Tocsinet console; Ctrl-] ends it" : "Tocsinet console, room " + folder + "; Ctrl-] ends it",
             kHelpAttribute);
  console.SetCursor(-1, -1);
  console.Changed();
  console.Flush(true);
}

// Until the room folder can be read (no door has made the user's own folder yet, or the
// sysop has still to put it right), the waiting screen says why and the folder is looked for
// again each second. False when the console is ended meanwhile.
bool WaitForFolder(OwnTerminal& console, const std::string& node, std::string& folder, std::string problem) {
  RoomWatch none("");
  long long lastKey = 0;
  while (!gTerminateSignal && !gHangupSignal) {
    RoomFolderInfo info;
    if (FindRoomFolder(folder, info, problem)) return true;
    DrawWaiting(console, "", node, problem);
    if (!WaitOnRoom(console, none, -1, kAskAgainMs, lastKey)) return false;
    uint16_t key = 0;
    while (console.TakeKey(key)) {
      lastKey = HostMonotonicMs();
      if (CharOf(key) == kRoomCommandCharacter || CharOf(key) == kCtrlC) return false;
    }
  }
  return false;
}

}  // namespace

int RunNodeConsole(OwnTerminal& console, std::string folder, const std::string& problem, const std::string& node,
                   AlarmSound& sound) {
  if (folder.empty() && !WaitForFolder(console, node, folder, problem)) {
    BlankCells(console.Memory());
    console.SetCursor(0, 0);
    console.Changed();
    return 0;
  }
  RoomWatch watch(folder);
  std::string shown = node;  // the console's node: given, or the first door found
  if (!shown.empty()) watch.OnlyNode(shown);
  int folderFd = watch.WatchFolder();
  watch.Rescan();
  Mode mode = Mode::Waiting;
  RoomNode lastPicture;
  std::string notice;
  RoomEvents events = SoundEvents(sound);
  // Alt-J from this console runs the sysop's shell here, until it ends.
  RelayedShell shell;
  shell.Follow(events, console, shown);

  long long lastRescan = HostMonotonicMs();
  long long lastKey = 0;
  bool quit = false;
  while (!quit && !gTerminateSignal && !gHangupSignal) {
    bool more = watch.ReadAll(events);
    if (shown.empty()) {
      shown = FirstDoorShown(watch);
      // One node from now on: the others' doors are let go at once.
      if (!shown.empty()) {
        watch.OnlyNode(shown);
        watch.Rescan();
      }
    }
    if (!shown.empty() && mode == Mode::Attached) KeepPicture(watch, shown, lastPicture);
    shell.Look(watch, console);
    long long now = HostMonotonicMs();
    bool askAgain = folderFd < 0 || AnyAskedAgain(watch);
    if (watch.FolderChanged() || (askAgain && now - lastRescan >= kAskAgainMs)) {
      watch.Rescan();
      lastRescan = now;
    }

    if (!shown.empty()) {
      AttachedState state = LookAtNode(watch, shown, "tocsinet-console", notice);
      if (state == AttachedState::Live || state == AttachedState::Ended) notice.clear();
      RoomLink* link = watch.Find(shown);
      if (state == AttachedState::Live && link->view.screenKnown) {
        // The next door on the node is shown from its first picture on.
        if (mode != Mode::Attached) lastPicture = link->view;
        mode = Mode::Attached;
      } else if (mode == Mode::Attached) {
        // The door has ended: its last picture stays, as the PC's screen kept it, until a
        // key or the next door. A socket now someone else's, or full, is not shown at all.
        mode = state == AttachedState::Ended ? Mode::Ended : Mode::Waiting;
      }
    }
    if (mode == Mode::Waiting) {
      DrawWaiting(console, folder, shown, notice);
    } else if (!shell.Running()) {
      ShowPicture(console, lastPicture, mode == Mode::Attached ? shell.Notice() : std::string());
    }

    long long wait = askAgain ? kAskAgainMs - (HostMonotonicMs() - lastRescan) : -1;
    if (askAgain && wait < 0) wait = 0;
    if (!shell.Notice().empty() && (wait < 0 || wait > 250)) wait = 250;
    if (more) wait = 0;
    if (!WaitOnRoom(console, watch, folderFd, wait, lastKey, !shell.Running())) break;
    if (shell.Running()) {
      if (!shell.Forward(watch, console)) break;
      continue;
    }

    uint16_t key = 0;
    while (!quit && console.TakeKey(key)) {
      lastKey = HostMonotonicMs();
      if (CharOf(key) == kRoomCommandCharacter) {
        quit = true;
        break;
      }
      switch (mode) {
        case Mode::Attached:
          if (RoomLink* link = watch.Find(shown)) {
            SendKeyToLink(*link, key);
            shell.NoteKeySent(key);
          }
          break;
        case Mode::Ended:
          mode = Mode::Waiting;
          break;
        case Mode::Waiting:
          // Ctrl-C ends a console that shows no door, as it always has.
          if (CharOf(key) == kCtrlC) quit = true;
          break;
      }
    }
  }
  // Nothing of the room is left on the sysop's terminal.
  BlankCells(console.Memory());
  console.SetCursor(0, 0);
  console.Changed();
  return 0;
}
