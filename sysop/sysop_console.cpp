// Owns: the sysop's program's loop on the terminal.
#include "sysop/sysop_console.h"

#include <poll.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_signals.h"
#include "room/room_link.h"
#include "sysop/alarm_sound.h"
#include "sysop/room_table.h"

namespace {

// The folder is looked at again this often for doors that came or went; the table's time
// column moves on with it.
constexpr long long kRescanMs = 1000;
// After a key, wake soon enough to tell a lone ESC from the start of a sequence.
constexpr long long kAfterKeyWaitMs = 60;
constexpr long long kKeyQuietMs = 300;

// Ctrl-] as the console's key parser gives it: never sent to a door.
constexpr uint8_t kDetachCharacter = 0x1D;

enum class Mode { Table, Attached, Ended };

}  // namespace

int RunSysopConsole(HostMachine& machine, const std::string& folder, const std::string& attachNode,
                    AlarmSound& sound) {
  HostConsole& console = machine.Console();
  RoomWatch watch(folder);
  int folderFd = watch.WatchFolder();
  watch.Rescan();
  TableView table;
  Mode mode = attachNode.empty() ? Mode::Table : Mode::Attached;
  std::string attached = attachNode;
  table.chosen = attachNode;
  RoomNode lastPicture;  // of the attached node, kept for when its door ends

  RoomEvents events;
  events.tone = [&sound](RoomLink&, int hertz, int ticks) { sound.Tone(hertz, ticks); };
  events.stateChanged = [&sound](RoomLink& link, DoorState) {
    if (link.view.state == DoorState::Alarm) sound.AlarmStarted();
  };

  long long lastRescan = HostMonotonicMs();
  long long lastKey = 0;
  bool quit = false;
  while (!quit && !gTerminateSignal && !gHangupSignal) {
    if (gResizeSignal) {
      gResizeSignal = 0;
      console.Invalidate();
    }
    // Read first: a door that ends sends its last picture before its socket goes. A turn
    // reads a bounded amount from each door, so the keys and the signals are looked at
    // between two turns whatever a door sends.
    bool more = watch.ReadAll(events);
    if (mode == Mode::Attached) {
      RoomLink* link = watch.Find(attached);
      if (link != nullptr && link->view.screenKnown) lastPicture = link->view;
    }
    long long now = HostMonotonicMs();
    if (now - lastRescan >= kRescanMs || watch.FolderChanged()) {
      watch.Rescan();
      lastRescan = now;
    }

    if (mode == Mode::Attached) {
      RoomLink* link = watch.Find(attached);
      if (link != nullptr && !link->distrust.empty()) {
        // The node's socket is now someone else's: not a picture of it, not a key to it.
        table.notice = "Node " + attached + ": " + link->distrust;
        mode = Mode::Table;
      } else if (link != nullptr && link->gone && !link->view.greeted && link->view.protocolVersion != 0) {
        table.notice = "Node " + attached + " speaks version " + std::to_string(link->view.protocolVersion) +
                       " of the room's frames; this tocsinet-sysop speaks " + std::to_string(kRoomProtocolVersion) + ".";
        mode = Mode::Table;
      } else if (link != nullptr && link->gone && !link->refusal.empty() && !link->view.screenKnown) {
        // Never shown: the door has all the watchers it takes.
        table.notice = "Node " + attached + " refused: " + link->refusal + ".";
        mode = Mode::Table;
      } else if (link == nullptr || link->gone) {
        // The door has ended: its last picture stays, as the PC's screen kept it, until a key.
        mode = Mode::Ended;
      }
    }
    if (mode == Mode::Table) {
      DrawRoomTable(console.Memory(), watch, table, static_cast<int64_t>(time(nullptr)));
      console.SetCursor(-1, -1);
    } else {
      std::memcpy(console.Memory(), lastPicture.cells.data(), kScreenBytes);
      console.SetCursor(lastPicture.cursorRow, lastPicture.cursorColumn);
    }
    console.Changed();
    console.Flush(true);

    std::vector<pollfd> fds;
    if (console.InputFd() >= 0) fds.push_back({console.InputFd(), POLLIN, 0});
    if (SignalWakeFd() >= 0) fds.push_back({SignalWakeFd(), POLLIN, 0});
    if (folderFd >= 0) fds.push_back({folderFd, POLLIN, 0});
    watch.AddWaitDescriptors(fds);
    long long wait = kRescanMs - (HostMonotonicMs() - lastRescan);
    if (HostMonotonicMs() - lastKey < kKeyQuietMs && wait > kAfterKeyWaitMs) wait = kAfterKeyWaitMs;
    long long readMs = watch.MillisecondsToRead();
    if (readMs >= 0 && readMs < wait) wait = readMs;
    if (wait < 0 || more) wait = 0;
    poll(fds.data(), fds.size(), static_cast<int>(wait));
    DrainSignalWakeFd();
    if (console.InputFd() < 0) break;  // the sysop's terminal has gone
    console.PollInput();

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
          if (CharOf(key) == kDetachCharacter) {
            mode = Mode::Table;
          } else if (RoomLink* link = watch.Find(attached)) {
            SendKeyToLink(*link, key);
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
  for (int i = 0; i < kScreenBytes; i += 2) {
    console.Memory()[i] = ' ';
    console.Memory()[i + 1] = 7;
  }
  console.SetCursor(0, 0);
  console.Changed();
  return 0;
}
