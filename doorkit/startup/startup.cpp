// Owns: the kit's start-up in its fixed order (the tables, the screen memory, the emulator,
// the line, the clock, the first status line, the cleared screens) and the input purge.
// Does not own: the serial driver behind platform/serial.h, the probes' answers, or what
// the status line and the screens hold (doorkit/timing, doorkit/output).
#include "doorkit/startup/startup.h"

#include "doorkit/emulator/emulator.h"
#include "doorkit/exit/exit_hooks.h"
#include "doorkit/exit/termination.h"
#include "doorkit/input/input.h"
#include "doorkit/output/local_screen.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/machine.h"
#include "platform/serial.h"

namespace tocsinet {

namespace {

constexpr uint16_t kFossilSignature = 0x1954;
// "DE" and "SQ": the marks of every DESQview request through DOS function 2Bh.
constexpr uint16_t kDesqviewCx = 0x4445;
constexpr uint16_t kDesqviewDx = 0x5351;

// DESQview answers its version in BX; 2.00 and up, or the 0002h some releases give, can
// lend the door a shadow buffer for its screen.
bool DesqviewAnswered() {
  Registers regs;
  regs.ax = 0x2B01;
  regs.cx = kDesqviewCx;
  regs.dx = kDesqviewDx;
  regs.bx = 0;
  CurrentMachine().Interrupt(0x21, regs);
  const int16_t version = static_cast<int16_t>(regs.bx);
  return version >= 0x0200 || regs.bx == 0x0002;
}

void ChooseScreenMemory() {
  if (DesqviewAnswered()) {
    // The shadow-buffer request also starts the shadowing the exit ends.
    Registers regs;
    regs.ax = 0x2B02;
    regs.cx = kDesqviewCx;
    regs.dx = kDesqviewDx;
    CurrentMachine().Interrupt(0x21, regs);
    gKit.videoSegment = regs.dx;
    gKit.desqviewPresent = 1;
  } else {
    // Answers 1 and 2 are the monochrome adapters.
    gKit.videoSegment = DetectVideoAdapter() <= 2 ? 0xB000 : 0xB800;
  }
  SetVideoSegment(gKit.videoSegment);
}

// FOSSIL function 04h, initialise: a driver answers 1954h in AX. FOSSIL ports count from 0.
bool FossilAnswered() {
  Registers regs;
  regs.ax = 0x0400;
  regs.bx = 0;
  regs.dx = static_cast<uint16_t>(gKit.portNumber - 1);
  CurrentMachine().Interrupt(0x14, regs);
  // A driver may write to the screen while it initialises.
  ClearLocalScreen();
  return regs.ax == kFossilSignature;
}

void OpenLine(int16_t& commMode, int16_t handshake, int16_t& irq) {
  if (commMode == kCommLocal) {
    // Port 0 makes the driver inactive: every later send does nothing. The caller's irq
    // is left alone.
    int localIrq = 0;
    SerialOpen(0, localIrq, 0, 0, 0, 0, 0);
    return;
  }
  int lineIrq = irq;
  // Data bits, parity and speed 0 leave the line exactly as the BBS set it.
  if (commMode == kCommFossil) {
    SerialOpen(gKit.portNumber, lineIrq, 0, 0, 0, handshake, 1);
    ClearLocalScreen();
    SerialSetCarrierWatch(1);
    gKit.messages[32] += " (Fossil)";
  } else {
    commMode = kCommOwnDriver;
    SerialOpen(gKit.portNumber, lineIrq, 0, 0, 0, handshake, 0);
    SerialSetCarrierWatch(1);
  }
  irq = static_cast<int16_t>(lineIrq);
}

}  // namespace

void KitStartup(const KitMessages& messages, const KitSettings& settings, int16_t& commMode,
                int16_t handshake, int16_t& irq) {
  ForgetEndUnderWay();
  ClearLocalScreen();
  // The kit's own copies: the program's tables are never read again.
  gKit.messages = messages;
  gKit.settings = settings;
  gKit.lastTextRow = gKit.settings[6];
  BuildColourCodes();
  // Only for its side effect: the probe picks how the key wait gives up its time slice.
  DetectMultitasker();
  ChooseScreenMemory();
  ResetEmulator();
  BuildControlTexts();
  gKit.inactivitySeconds = gKit.settings[3];
  gKit.portNumber = static_cast<int16_t>(ParseNumber(gKit.messages[33]));
  gKit.displayMode = static_cast<int16_t>(ParseNumber(gKit.messages[34]));
  gKit.avatarEnabled = gKit.settings[19];
  if (gKit.portNumber == 0) {
    gKit.localMode = 1;
    commMode = kCommLocal;
  } else {
    gKit.localMode = 0;
  }
  if (commMode == kCommFossil && !FossilAnswered()) commMode = kCommOwnDriver;
  OpenLine(commMode, handshake, irq);
  gKit.commMode = commMode;
  // From here on a SIGTERM from the BBS ends the call through the door's exit.
  SetTerminationHandler(EndOnTermination);
  SetChildTimeKeeper(KeepTimeFieldWhileChildRuns);
  StartClock();
  TimeCheck(1);
  PollHotKeys();
  ClearScreen();
}

void PurgeInput() {
  if (gKit.commMode == kCommFossil) {
    // FOSSIL function 0Ah: purge the input buffer.
    Registers regs;
    regs.ax = 0x0A00;
    regs.dx = static_cast<uint16_t>(gKit.portNumber - 1);
    CurrentMachine().Interrupt(0x14, regs);
  } else if (gKit.commMode == kCommOwnDriver) {
    SerialPurgeInput();
  }
  // An extended key reads as one keystroke (NUL and its scan code).
  while (!ReadLocalKey().empty()) {
  }
}

}  // namespace tocsinet
