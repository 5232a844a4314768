// Owns: a door's screen on the sysop's terminal, shared by the sysop's programs.
#include "sysop/attach_view.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/host/host_own_terminal.h"
#include "platform/host/host_signals.h"
#include "sysop/alarm_sound.h"

using namespace tocsinet;

namespace {

// After a key, wake soon enough to tell a lone ESC from the start of a sequence.
constexpr long long kAfterKeyWaitMs = 60;
// WaitOnRoom counts a key as recent for this long: 100 ms after one, an endless wait is cut to
// kAfterKeyWaitMs (60 ms); from 300 ms on, the cap is lifted.
constexpr long long kKeyQuietMs = 300;
// A door's notice: bright white on red.
constexpr uint8_t kNoticeAttribute = 0x4F;

}  // namespace

void KeepPicture(RoomWatch& watch, const std::string& node, RoomNode& lastPicture) {
  RoomLink* link = watch.Find(node);
  // A link that is missing, or has no screen yet, leaves lastPicture as it was, so the last screen
  // seen outlives its door.
  if (link != nullptr && link->view.screenKnown) lastPicture = link->view;
}

// The order of the tests matters: distrust comes before everything else, and the particular
// reasons for an ended link come before the plain Ended. Live and Ended leave notice untouched, so
// the caller must not take an older text in it for a new one.
AttachedState LookAtNode(RoomWatch& watch, const std::string& node, const std::string& program, std::string& notice) {
  RoomLink* link = watch.Find(node);
  if (link != nullptr && !link->distrust.empty()) {
    // The node's socket is someone else's: not a picture of it, not a key to it.
    notice = "Node " + node + ": " + link->distrust;
    return AttachedState::Distrusted;
  }
  // Version 0 means no version was learned from the door, so such a link goes on to the tests
  // below.
  if (link != nullptr && link->gone && !link->view.greeted && link->view.protocolVersion != 0) {
    notice = "Node " + node + " speaks version " + std::to_string(link->view.protocolVersion) +
             " of the room's frames; this " + program + " speaks " + std::to_string(kRoomProtocolVersion) + ".";
    return AttachedState::OtherVersion;
  }
  // A link that had shown a screen is answered as Ended even when it carries a refusal.
  if (link != nullptr && link->gone && !link->refusal.empty() && !link->view.screenKnown) {
    // Never shown: the door has all the watchers it takes.
    notice = "Node " + node + " refused: " + link->refusal + ".";
    return AttachedState::Refused;
  }
  if (link == nullptr || link->gone) return AttachedState::Ended;
  return AttachedState::Live;
}

void ShowPicture(OwnTerminal& console, const RoomNode& picture, const std::string& notice) {
  std::memcpy(console.Memory(), picture.cells.data(), kScreenBytes);
  if (!notice.empty()) {
    // A cell is two bytes, character then attribute. The notice goes over the console's copy only,
    // so picture keeps its own last row.
    uint8_t* row = console.Memory() + (kScreenRows - 1) * kScreenColumns * 2;
    // The loop covers the whole row: a short notice is padded with blanks in its own colours, a
    // long one is cut at the last column.
    for (std::size_t column = 0; column < kScreenColumns; ++column) {
      row[column * 2] = static_cast<uint8_t>(column < notice.size() ? notice[column] : ' ');
      row[column * 2 + 1] = kNoticeAttribute;
    }
  }
  console.SetCursor(picture.cursorRow, picture.cursorColumn);
  console.Changed();
  console.Flush(true);
}

void BlankCells(uint8_t* cells) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
}

void PutCentred(uint8_t* cells, int row, const std::string& text, uint8_t attribute) {
  if (row < 0 || row >= kScreenRows) return;
  std::size_t length = std::min<std::size_t>(text.size(), kScreenColumns);
  // On 80 columns, 11 characters start at column 34, the odd blank falling on the right. Cutting
  // length first keeps this unsigned subtraction from going below zero.
  int column = static_cast<int>((kScreenColumns - length) / 2);
  for (std::size_t i = 0; i < length; ++i) {
    uint8_t* cell = cells + (row * kScreenColumns + column + static_cast<int>(i)) * 2;
    cell[0] = static_cast<uint8_t>(text[i]);
    cell[1] = attribute;
  }
}

RoomEvents SoundEvents(AlarmSound& sound) {
  RoomEvents events;
  // Both callbacks hold sound by reference, so the AlarmSound must outlive the events returned
  // here.
  events.tone = [&sound](RoomLink&, int hertz, int ticks) { sound.Tone(hertz, ticks); };
  events.stateChanged = [&sound](RoomLink& link, DoorState) {
    // Every state change reported during an alarm comes through here; AlarmStarted itself holds
    // the bell to one ring a second.
    if (InAlarm(link.view)) sound.AlarmStarted();
  };
  return events;
}

bool WaitOnRoom(OwnTerminal& console, RoomWatch& watch, int folderFd, long long waitMs, long long lastKeyMs,
                bool takeKeys) {
  std::vector<pollfd> fds;
  // A stuck terminal is watched for room too, and gets its picture again a moment after.
  const bool stalled = console.AwaitsRoom();
  // The terminal must be added first, because the POLLOUT test after the poll looks at fds[0].
  if (console.InputFd() >= 0) fds.push_back({console.InputFd(), static_cast<short>(POLLIN | (stalled ? POLLOUT : 0)), 0});
  if (SignalWakeFd() >= 0) fds.push_back({SignalWakeFd(), POLLIN, 0});
  if (folderFd >= 0) fds.push_back({folderFd, POLLIN, 0});
  // Links and folder only end the wait here; reading them is left to the caller.
  watch.AddWaitDescriptors(fds);
  long long readMs = watch.MillisecondsToRead();
  // A negative time means no limit, so the shortest of the others wins: waitMs -1, readMs 200 and
  // retryMs 50 give 50. A recent key can only shorten that.
  if (readMs >= 0 && (waitMs < 0 || readMs < waitMs)) waitMs = readMs;
  long long retryMs = console.RetryInMs();
  if (retryMs >= 0 && (waitMs < 0 || retryMs < waitMs)) waitMs = retryMs;
  if (HostMonotonicMs() - lastKeyMs < kKeyQuietMs && (waitMs < 0 || waitMs > kAfterKeyWaitMs)) {
    waitMs = kAfterKeyWaitMs;
  }
  poll(fds.data(), fds.size(), static_cast<int>(waitMs));
  DrainSignalWakeFd();
  // With no input descriptor, fds[0] would be a signal, folder or link entry, hence the
  // comparison.
  if (stalled && !fds.empty() && fds[0].fd == console.InputFd() && (fds[0].revents & POLLOUT) != 0) {
    console.TerminalHasRoom();
  }
  if (gResizeSignal) {
    // Cleared before the repaint is asked for, so a resize arriving meanwhile sets it again and is
    // not lost.
    gResizeSignal = 0;
    console.Invalidate();
  }
  if (console.InputFd() < 0) return false;  // the sysop's terminal has gone
  if (takeKeys) console.PollInput();
  return true;
}

bool OpenOwnTerminal(OwnTerminal& terminal, std::string& sound) {
  const char* soundSetting = std::getenv("TOCSINET_SOUND");
  // Set before the terminal is opened, so sound is filled even when this answers false.
  sound = soundSetting != nullptr ? soundSetting : "bell";
  return terminal.Open();
}
