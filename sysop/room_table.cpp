// Owns: the room's table in the cells and its keys.
#include "sysop/room_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "room/room_list.h"

using namespace tocsinet;

namespace {

constexpr int kTitleRow = 0, kHeaderRow = 2, kFirstNodeRow = 3, kNoticeRow = 23, kHelpRow = 24;
// Rows 3 to 22, so 20 nodes fit at once; this is also the step of Page Up and Page Down.
constexpr int kNodeRows = kNoticeRow - kFirstNodeRow;

constexpr uint8_t kPlain = 0x07, kTitle = 0x1F, kHeader = 0x0F, kChosen = 0x70, kGone = 0x08;
constexpr uint8_t kNotice = 0x0E, kHelp = 0x70;
// Bright red and blinking; chosen, on the chosen row's grey.
constexpr uint8_t kAlarm = 0x8C, kChosenAlarm = 0xFC;

// Columns: NODE CALLER LEVEL LOCATION STATE LEFT TIME ON.
struct Column {
  int at, width;
};
constexpr Column kNodeColumn{1, 5}, kCallerColumn{7, 24}, kLevelColumn{32, 6}, kLocationColumn{39, 20},
    kStateColumn{60, 9}, kLeftColumn{69, 4}, kOnColumn{74, 6};

constexpr uint16_t kEnterKey = 0x0D, kEscKey = 0x1B, kBackspaceKey = 0x08, kCtrlC = 0x03;
constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanPageUp = 73, kScanPageDown = 81, kScanHome = 71,
                  kScanEnd = 79;

// Writes exactly width cells, cutting longer text and padding shorter text with blanks, so a long
// name cannot run into the next column. A negative width means up to the right edge. Each cell is
// a character byte and then its attribute: row 3, column 7 is cell 247, at byte 494. The row is
// not checked, so it must be on the screen.
void Put(uint8_t* cells, int row, int column, const std::string& text, uint8_t attribute, int width = -1) {
  int limit = width < 0 ? kScreenColumns - column : width;
  for (int i = 0; i < limit && column + i < kScreenColumns; ++i) {
    uint8_t* cell = cells + (row * kScreenColumns + column + i) * 2;
    cell[0] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<std::size_t>(i)]) : ' ';
    cell[1] = attribute;
  }
}

void FillRow(uint8_t* cells, int row, uint8_t attribute) { Put(cells, row, 0, "", attribute, kScreenColumns); }

// A start later than now, as when the clock was set back, shows as 0:00. Hours do not wrap into
// days: 90061 seconds give 25:01.
std::string TimeOn(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
  return buffer;
}

// The choice is kept as a name and looked up each time, so it follows its node when rows come and
// go. When that node has left, the first row stands in; -1 means there are no rows.
int ChosenIndex(RoomWatch& watch, const TableView& view) {
  auto& links = watch.Links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i]->node == view.chosen) return static_cast<int>(i);
  }
  return links.empty() ? -1 : 0;
}

// Clamps the index to the first or last row, so the keys can pass positions beyond either end.
void Choose(RoomWatch& watch, TableView& view, int index) {
  auto& links = watch.Links();
  if (links.empty()) return;
  if (index < 0) index = 0;
  if (index >= static_cast<int>(links.size())) index = static_cast<int>(links.size()) - 1;
  view.chosen = links[static_cast<std::size_t>(index)]->node;
}

}  // namespace

void DrawRoomTable(uint8_t* cells, RoomWatch& watch, TableView& view, int64_t now) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = kPlain;
  }
  auto& links = watch.Links();
  FillRow(cells, kTitleRow, kTitle);
  std::string title = "Tocsinet - the sysop's room, " + std::to_string(links.size()) +
                      (links.size() == 1 ? " node" : " nodes") + " in " + watch.Folder();
  Put(cells, kTitleRow, 1, title, kTitle);
  Put(cells, kHeaderRow, kNodeColumn.at, "NODE", kHeader, kNodeColumn.width);
  Put(cells, kHeaderRow, kCallerColumn.at, "CALLER", kHeader, kCallerColumn.width);
  Put(cells, kHeaderRow, kLevelColumn.at, "LEVEL", kHeader, kLevelColumn.width);
  Put(cells, kHeaderRow, kLocationColumn.at, "LOCATION", kHeader, kLocationColumn.width);
  Put(cells, kHeaderRow, kStateColumn.at, "STATE", kHeader, kStateColumn.width);
  Put(cells, kHeaderRow, kLeftColumn.at, "LEFT", kHeader, kLeftColumn.width);
  Put(cells, kHeaderRow, kOnColumn.at, "ON", kHeader, kOnColumn.width);

  int chosen = ChosenIndex(watch, view);
  if (chosen >= 0) view.chosen = links[static_cast<std::size_t>(chosen)]->node;
  if (chosen >= 0 && chosen < view.top) view.top = chosen;
  if (chosen >= view.top + kNodeRows) view.top = chosen - kNodeRows + 1;
  if (view.top > 0 && view.top + kNodeRows > static_cast<int>(links.size())) {
    view.top = std::max(0, static_cast<int>(links.size()) - kNodeRows);
  }
  if (links.empty()) Put(cells, kFirstNodeRow, 1, "No door is in the room.", kPlain);
  for (int i = 0; i < kNodeRows && view.top + i < static_cast<int>(links.size()); ++i) {
    const RoomLink& link = *links[static_cast<std::size_t>(view.top + i)];
    const RoomNode& v = link.view;
    bool isChosen = view.top + i == chosen;
    bool alarm = !link.gone && InAlarm(v);
    uint8_t attribute = alarm ? (isChosen ? kChosenAlarm : kAlarm) : isChosen ? kChosen : link.gone ? kGone : kPlain;
    int row = kFirstNodeRow + i;
    FillRow(cells, row, attribute);
    Put(cells, row, 0, isChosen ? ">" : "", attribute, 1);
    Put(cells, row, kNodeColumn.at, link.node, attribute, kNodeColumn.width);
    // The texts go in as the door's own bytes: the cells show them as the PC would.
    Put(cells, row, kCallerColumn.at, v.callerName, attribute, kCallerColumn.width);
    Put(cells, row, kLevelColumn.at, v.securityLevel, attribute, kLevelColumn.width);
    Put(cells, row, kLocationColumn.at, v.location, attribute, kLocationColumn.width);
    bool stateKnown = v.described || link.gone || link.waiting || !link.refusal.empty();
    Put(cells, row, kStateColumn.at, stateKnown ? StateText(link) : "", attribute, kStateColumn.width);
    if (v.described && !link.gone) {
      Put(cells, row, kLeftColumn.at, std::to_string(v.minutesLeft), attribute, kLeftColumn.width);
      Put(cells, row, kOnColumn.at, TimeOn(now - v.startTime), attribute, kOnColumn.width);
    }
  }
  std::string notice = view.notice;
  if (!view.typed.empty()) notice = "Node " + view.typed;
  Put(cells, kNoticeRow, 1, notice, kNotice);
  FillRow(cells, kHelpRow, kHelp);
  Put(cells, kHelpRow, 1, "\x18\x19 or a node's number, Enter: attach    Ctrl-]: back to this table    Q: quit", kHelp);
}

TableAction TakeTableKey(TableView& view, RoomWatch& watch, uint16_t key) {
  uint8_t character = CharOf(key);
  uint8_t scan = ScanOf(key);
  int chosen = ChosenIndex(watch, view);
  if (character == 0 || character == 0xE0) {
    view.typed.clear();
    if (scan == kScanUp) Choose(watch, view, chosen - 1);
    if (scan == kScanDown) Choose(watch, view, chosen + 1);
    if (scan == kScanPageUp) Choose(watch, view, chosen - kNodeRows);
    if (scan == kScanPageDown) Choose(watch, view, chosen + kNodeRows);
    if (scan == kScanHome) Choose(watch, view, 0);
    if (scan == kScanEnd) Choose(watch, view, static_cast<int>(watch.Links().size()) - 1);
    return TableAction::None;
  }
  if (character >= '0' && character <= '9') {
    if (view.typed.size() < 9) view.typed += static_cast<char>(character);
    // The row of the node typed so far, when there is one.
    for (auto& link : watch.Links()) {
      if (link->node == view.typed) view.chosen = link->node;
    }
    return TableAction::None;
  }
  if (character == kBackspaceKey) {
    if (!view.typed.empty()) view.typed.pop_back();
    return TableAction::None;
  }
  if (character == kEnterKey) {
    std::string wanted = view.typed.empty() ? view.chosen : view.typed;
    view.typed.clear();
    RoomLink* link = watch.Find(wanted);
    if (link == nullptr) {
      view.notice = wanted.empty() ? "No door is in the room." : "Node " + wanted + " is not in the room.";
      return TableAction::None;
    }
    if (!link->distrust.empty()) {
      view.chosen = wanted;
      view.notice = "Node " + wanted + ": " + link->distrust;
      return TableAction::None;
    }
    view.chosen = wanted;
    view.notice.clear();
    return TableAction::Attach;
  }
  if (character == kEscKey && !view.typed.empty()) {
    view.typed.clear();
    return TableAction::None;
  }
  if (character == 'q' || character == 'Q' || character == kEscKey || character == kCtrlC) return TableAction::Quit;
  return TableAction::None;
}
