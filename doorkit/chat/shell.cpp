// Owns: SysopShell: the caller told, the local screen handed to the command interpreter at
// the row the settings give, the status line and the caller's notice afterwards.
// Does not own: how the interpreter is found and run (the machine's RunCommand).
#include "doorkit/calls/sysop_page.h"
#include "doorkit/chat/chat.h"

#include <string>

#include "doorkit/emulator/emulator.h"
#include "doorkit/output/local_screen.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "platform/machine.h"

namespace tocsinet {

namespace {

// Puts the emulator's cursor (kept inside its window) and the hardware cursor at a 1-based
// row and column, so that what is drawn next, by the kit or by a child, starts there.
void PlaceLocalCursor(int row, int column) {
  int16_t emulatorColumn = static_cast<int16_t>(column);
  int16_t emulatorRow = static_cast<int16_t>(row);
  ClampToWindow(emulatorColumn, emulatorRow);
  gKit.emulator.cursorColumn = emulatorColumn;
  gKit.emulator.cursorRow = emulatorRow;
  ComputeCellOffset();
  if (row < 1) row = 1;
  if (row > kScreenRows) row = kScreenRows;
  if (column < 1) column = 1;
  if (column > kScreenColumns) column = kScreenColumns;
  SetCursor(row - 1, column - 1);
}

// The whole local screen blank, status rows included: the interpreter has all of it. The
// emulator's cursor goes home with it, so the sysop's notice starts at the top.
void ClearWholeLocalScreen() {
  ClearLocalScreen();
  PlaceLocalCursor(1, 1);
}

}  // namespace

void SysopShell() {
  ShellStarting();
  gKit.inShell = true;
  CurrentMachine().SetDoorState(DoorState::Shell);
  SendLine(gKit.crLf + gKit.messages[26]);
  ClearWholeLocalScreen();
  LocalWrite(gKit.crLf + gKit.messages[27]);
  PlaceLocalCursor(gKit.settings[11], 1);

  // An empty command gives the sysop the interpreter's own prompt until EXIT.
  if (CurrentMachine().RunCommand("") == -1) {
    LocalWrite("The command interpreter could not be started." + gKit.crLf);
  }

  gKit.settings[15] = 1;
  TimeCheck(1);
  TimeCheck(0);
  PlaceLocalCursor(1, 1);
  SendLine(gKit.crLf + gKit.messages[28]);
  gKit.inShell = false;
  CurrentMachine().SetDoorState(DoorState::OnLine);
  ShellEnded();
}

}  // namespace tocsinet
