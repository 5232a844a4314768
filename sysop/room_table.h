// The room as a table on the sysop's screen: one row per node, live.
//
// Owns: the table's layout in the 80 x 25 cells (title, header, a row per node with its
// caller, level, location, state, minutes left and time on; a node whose alarm sounds in
// bright red, blinking), the chosen row, a node's number typed to choose it, and what each
// key does there.
// Does not own: the links (room_link.h) or drawing the cells on the terminal (the console).
#pragma once

#include <cstdint>
#include <string>

#include "room/room_link.h"

struct TableView {
  std::string chosen;  // the chosen node's name
  std::string typed;   // digits of a node's number being typed
  int top = 0;         // the first node row shown, when there are more than fit
  std::string notice;  // one line for the sysop (a node that is not there, a door that ended)
};

enum class TableAction { None, Attach, Quit };

// Draws the table into cells (kScreenBytes bytes); now: Unix seconds, for the time on.
void DrawRoomTable(uint8_t* cells, tocsinet::RoomWatch& watch, TableView& view, int64_t now);
// Takes one key; Attach leaves the node to attach to in view.chosen.
TableAction TakeTableKey(TableView& view, tocsinet::RoomWatch& watch, uint16_t key);
