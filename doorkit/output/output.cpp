// Owns: the dual output (caller's line and local emulator), the cursor call, the colour
// codes each display mode gets and the clear of both screens.
// Does not own: the emulator (doorkit/emulator) or the status line (doorkit/timing).
#include "doorkit/output/output.h"

#include "doorkit/calls/misuse.h"
#include "doorkit/emulator/emulator.h"
#include "doorkit/exit/exit_hooks.h"
#include "doorkit/output/local_screen.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace tocsinet {

void SendText(const std::string& text) {
  // From a door's exit hook or static destructor: the line and the console are given back
  // already, and the kit's own tables may be gone.
  if (DoorEndBegun()) return;
  // A door on the host machine that sends before its session has no line to send on: it is
  // told what to call first. The program's own start sends nothing before the session.
  if (!gDoorProgram.empty()) RequireSession("SendText");
  // In a local session the driver is inactive and drops the bytes itself.
  SerialSendString(text);
  LocalWrite(text);
  TimeCheck(0);
}

void SendLine(const std::string& text) { SendText(text + gKit.crLf); }

void LocalWrite(const std::string& text) {
  // Every screen segment (B000h, B800h, a DESQview shadow buffer) is the machine's one
  // screen memory, which the emulator draws into; the segment needs no mapping here. The
  // emulator takes the bytes in order, as many as belong together at once.
  EmulateText(text);
  // One cursor move per text, not per byte: the BIOS call is the slow part.
  SetCursor(gKit.emulator.cursorRow - 1, gKit.emulator.cursorColumn - 1);
  CurrentMachine().ScreenChanged();
}

void SetCursor(int row, int column) { BiosSetCursor(row, column); }

namespace {

void SetAvatarColour(int foreground, int background) {
  const int attribute = background * 16 + foreground;
  if (attribute == gKit.currentAttribute) return;
  // AVATAR ^V^A: set attribute.
  std::string command = "\x16\x01";
  command += static_cast<char>(attribute & 255);
  SendText(command);
}

void SetAnsiColour(int foreground, int background) {
  // currentAttribute is the colour cache: the emulator updates it as it draws each code.
  const int current = gKit.currentAttribute % 16;
  if (current != foreground) {
    if (current <= 7 && foreground > 7) {
      SendText(gKit.ansiBold);
    } else if (current > 7 && foreground <= 7) {
      SendText(gKit.ansiReset);
    }
    SendText(gKit.fgColourCodes[foreground & 7]);
  }
  // Read again: a reset code just drawn has put the background back to black.
  const int currentBackground = gKit.currentAttribute / 16;
  if (currentBackground != background) SendText(gKit.bgColourCodes[background & 7]);
}

}  // namespace

void SetColour(int foreground, int background) {
  if (gKit.displayMode > kDisplayAnsi) {
    SetAvatarColour(foreground, background);
  } else if (gKit.displayMode == kDisplayAnsi) {
    SetAnsiColour(foreground, background);
  }
  // Plain text: the caller's terminal has no colours.
}

void ClearScreen() {
  if (gKit.displayMode == kDisplayAnsi) {
    // ESC [ 2 J homes the cursor on ANSI.SYS but not on xterm-type terminals (PuTTY, a
    // telnet from Linux), where the next text would start wherever the cursor was left.
    SendText(gKit.ansiReset + gKit.esc + "[2J" + gKit.esc + "[H");
  } else {
    SendText(gKit.ff);
  }
  TimeCheck(0);
  TimeCheck(1);
}

void ClearLocalScreen() {
  BiosScrollWindow(false, 0, 0x07, 0, 0, kScreenRows - 1, kScreenColumns - 1);
  BiosSetCursor(0, 0);
}

}  // namespace tocsinet
