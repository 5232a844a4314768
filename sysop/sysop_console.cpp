// Owns: the sysop's program's loop on the terminal.
#include "sysop/sysop_console.h"

#include <time.h>

#include "platform/host/host_clock.h"
#include "platform/host/host_own_terminal.h"
#include "platform/host/host_signals.h"
#include "room/room_link.h"
#include "sysop/alarm_sound.h"
#include "sysop/attach_view.h"
#include "sysop/room_table.h"
#include "sysop/shell_view.h"

using namespace tocsinet;

namespace {

// The folder is looked at again this often for doors that came or went; the table's time
// column moves on with it.
constexpr long long kRescanMs = 1000;

enum class Mode { Table, Attached, Ended };

}  // namespace

int RunSysopConsole(OwnTerminal& console, const std::string& folder, const std::string& attachNode,
                    AlarmSound& sound) {
  RoomWatch watch(folder);
  int folderFd = watch.WatchFolder();
  watch.Rescan();
  TableView table;
  Mode mode = attachNode.empty() ? Mode::Table : Mode::Attached;
  std::string attached = attachNode;
  table.chosen = attachNode;
  RoomNode lastPicture;  // of the attached node, kept for when its door ends
  RoomEvents events = SoundEvents(sound);
  // Alt-J from the attached node runs the sysop's shell here, until it ends.
  RelayedShell shell;
  shell.Follow(events, console, attached);

  long long lastRescan = HostMonotonicMs();
  long long lastKey = 0;
  bool quit = false;
  while (!quit && !gTerminateSignal && !gHangupSignal) {
    // Read first: a door that ends sends its last picture before its socket goes. A turn
    // reads a bounded amount from each door, so the keys and the signals are looked at
    // between two turns whatever a door sends.
    bool more = watch.ReadAll(events);
    // A shell asked for just before Ctrl-] brings its node back: the shell is the sysop's.
    if (shell.Running() && mode == Mode::Table) mode = Mode::Attached;
    if (mode == Mode::Attached) KeepPicture(watch, attached, lastPicture);
    shell.Look(watch, console);
    long long now = HostMonotonicMs();
    if (now - lastRescan >= kRescanMs || watch.FolderChanged()) {
      watch.Rescan();
      lastRescan = now;
    }

    if (mode == Mode::Attached) {
      switch (LookAtNode(watch, attached, "tocsinet-sysop", table.notice)) {
        case AttachedState::Distrusted:
        case AttachedState::OtherVersion:
        case AttachedState::Refused:
          mode = Mode::Table;
          break;
        case AttachedState::Ended:
          // The door has ended: its last picture stays, as the PC's screen kept it, until a key.
          mode = Mode::Ended;
          break;
        case AttachedState::Live:
          break;
      }
    }
    if (mode == Mode::Table) {
      DrawRoomTable(console.Memory(), watch, table, static_cast<int64_t>(time(nullptr)));
      console.SetCursor(-1, -1);
      console.Changed();
      console.Flush(true);
    } else if (!shell.Running()) {
      // A notice of the door's (keys it dropped) over the last row for a moment.
      ShowPicture(console, lastPicture, mode == Mode::Attached ? shell.Notice() : std::string());
    }

    long long wait = kRescanMs - (HostMonotonicMs() - lastRescan);
    if (!shell.Notice().empty() && wait > 250) wait = 250;
    if (wait < 0 || more) wait = 0;
    if (!WaitOnRoom(console, watch, folderFd, wait, lastKey, !shell.Running())) break;
    if (shell.Running()) {
      if (!shell.Forward(watch, console)) break;
      continue;
    }

    uint16_t key = 0;
    while (!quit && console.TakeKey(key)) {
      lastKey = HostMonotonicMs();
      switch (mode) {
        case Mode::Table:
          switch (TakeTableKey(table, watch, key)) {
            case TableAction::Attach:
              mode = Mode::Attached;
              attached = table.chosen;
              lastPicture = RoomNode{};
              break;
            case TableAction::Quit:
              quit = true;
              break;
            case TableAction::None:
              break;
          }
          break;
        case Mode::Attached:
          if (CharOf(key) == kRoomCommandCharacter) {
            mode = Mode::Table;
          } else if (RoomLink* link = watch.Find(attached)) {
            SendKeyToLink(*link, key);
            shell.NoteKeySent(key);
          }
          break;
        case Mode::Ended:
          table.notice = "The door on node " + attached + " has ended.";
          mode = Mode::Table;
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
