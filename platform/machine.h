// The seam between the door kit and the machine it runs on.
//
// Owns: the one interface through which the kit and the alert program reach the PC's
// services (BIOS clock, keyboard and text screen, DOS and multitasker interrupts, the
// serial-port driver, the speaker, child programs, the environment and the program's end),
// and the one pointer to the machine in use.
// Does not own: what those services mean on Linux (platform/host/) or how a test scripts
// them (platform/testmachine/); DOS file names (platform/dosfiles.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tocsinet {

// The PC's text screen: 80 x 25 cells of character and attribute bytes, row after row.
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// BIOS tick arithmetic: the tick count starts at 0 at local midnight.
constexpr uint32_t kTicksPerDay = 1573040;

// Keyboard shift-flag bits (INT 16h function 02h).
constexpr uint8_t kShiftAlt = 0x08;
constexpr uint8_t kShiftCtrl = 0x04;
constexpr uint8_t kShiftLeftShift = 0x02;

// A BIOS keyboard-buffer entry: scan code in the high byte, character code in the low byte.
constexpr uint16_t MakeBiosKey(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>((scan << 8) | character);
}
constexpr uint8_t ScanOf(uint16_t key) { return static_cast<uint8_t>(key >> 8); }
constexpr uint8_t CharOf(uint16_t key) { return static_cast<uint8_t>(key & 0xFF); }

// True for the scan codes the BIOS gives Alt combinations: Alt with a letter, a digit,
// minus or equals, or a function key.
constexpr bool IsAltScan(uint8_t scan) {
  return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
         (scan >= 104 && scan <= 113) || (scan >= 120 && scan <= 131) || scan == 139 || scan == 140;
}

// The registers of a software interrupt: what goes in and what comes back.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool carry = false;
  uint8_t Al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t Ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t Bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t Bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t Cl() const { return static_cast<uint8_t>(cx & 0xFF); }
};

// What the door is doing, as the sysop's room shows it beside each node: the kit's own
// states, and Own, a state of the door's own that the door names (SetOwnDoorState).
enum class DoorState : uint8_t { OnLine = 0, Chat = 1, Shell = 2, Own = 3, Ending = 4 };

// The caller as the door describes them, for the sysop's room: texts as the BBS wrote them
// (code page 437 bytes).
struct SessionSummary {
  std::string callerName;
  std::string securityLevel;
  std::string location;
};

class Machine {
 public:
  // Out of line (machine.cpp), so that the class's vtable, its type information and a copy
  // of each of its inline virtual functions have one home, whatever the compiler inlines
  // elsewhere: what the kit's objects hold does not hang on the optimisation of each file.
  virtual ~Machine();

  // The drop file has been read: the session is local (no line, as ChooseLocalSession
  // answered) or remote, and the drop file
  // may name the caller's socket (-1 when it names none). The host opens the console and
  // chooses the line here; before this call there is no console.
  virtual void BeginSession(bool localSession, int dropFileHandle) {}
  // The drop file could not be read, so no session begins; the machine opens the console
  // anyway where it can tell it from the caller's line, so that the sysop sees why.
  virtual void BeginWithoutSession() {}
  // How the session reaches the caller, for the log's start line, once BeginSession has run:
  // "local" with the reason, or "remote" and the line's kind.
  virtual std::string DescribeLine() { return {}; }

  // --- The log ---
  // One event of the session for the sysop's log: the start, the outcome, a problem shown to
  // anyone, the end. Never a key the caller typed. One call is one line.
  virtual void WriteLog(const std::string& event) {}
  // The node the drop file names, which the log and the sysop's room use unless the
  // command line gave one.
  virtual void NoteDropFileNode(const std::string& node) {}

  // --- What the sysop's room is told ---
  // The session has begun (after BeginSession); a remote session's door joins the room here.
  // Called again when the door names the caller anew: the room then shows that caller.
  virtual void DescribeSession(const SessionSummary& summary) { (void)summary; }
  // The door starts or stops a chat or a shell, or begins to end.
  virtual void SetDoorState(DoorState state) { (void)state; }
  // The door is in a state of its own, named name (a word, as the room shows it: the alert
  // program's "alarm"); SetDoorState(OnLine) leaves it.
  virtual void SetOwnDoorState(const std::string& name) {
    (void)name;
    SetDoorState(DoorState::Own);
  }
  // The minutes the caller has left, as the status line counts them; called on every time
  // check, so a machine passes on only a change.
  virtual void SetMinutesLeft(int32_t minutes) { (void)minutes; }
  // Whether the session is local (no caller's line), from what the drop file says: whether
  // there was one (dropFileRead) and whether it names port 0. The PC takes the drop file's
  // word; a host whose doors get the caller on their standard input makes a local session
  // only when its sysop asks for one, and may make one whatever the drop file says.
  virtual bool ChooseLocalSession(bool dropFileRead, bool dropFileSaysLocal) {
    (void)dropFileRead;
    return dropFileSaysLocal;
  }

  // --- The clock ---
  // The BIOS tick count since local midnight (0 to kTicksPerDay - 1).
  virtual uint32_t ReadTicks() = 0;
  // Sleeps until the tick count next changes, or until the planned wake tick below. With
  // wakeOnInput, also returns as soon as a byte from the caller or a key at the console
  // arrives.
  virtual void Sleep(bool wakeOnInput) = 0;
  // The kit's plan for the sleeps that follow: having read the count readAt, it will do
  // nothing different before the count reaches wakeAt (a count of readAt's day, above
  // readAt; kTicksPerDay stands for midnight), so a sleep need not end before then unless
  // input or a signal comes. A machine may still wake at every tick: the plan only allows
  // fewer wake-ups. It holds until ClearWakeTick.
  virtual void SetWakeTick(uint32_t readAt, uint32_t wakeAt) {}
  virtual void ClearWakeTick() {}

  // --- The keyboard (the BIOS buffer) ---
  // The key at the head of the buffer, left there; false when the buffer is empty.
  virtual bool PeekKey(uint16_t& key) = 0;
  // Takes the key at the head of the buffer; false when the buffer is empty.
  virtual bool TakeKey(uint16_t& key) = 0;
  // The BIOS shift flags (kShiftAlt and friends).
  virtual uint8_t ShiftFlags() = 0;

  // --- The text screen ---
  // The 4000 bytes of screen memory. Every screen segment (B000h, B800h, a DESQview shadow
  // buffer) is this one screen.
  virtual uint8_t* ScreenMemory() = 0;
  // The hardware cursor, zero-based (the BIOS cursor call).
  virtual void SetHardwareCursor(int row, int column) = 0;
  // A hint that cells changed; a machine with a real display redraws soon, coalesced.
  virtual void ScreenChanged() {}
  // Whether there is a sysop's console at all (a headless node has none).
  virtual bool HasConsole() = 0;

  // --- BIOS, DOS and multitasker services ---
  // A software interrupt with its registers: the probes, the time-slice releases, the
  // DESQview and FOSSIL calls, the EGA and VGA queries.
  virtual void Interrupt(uint8_t number, Registers& regs) = 0;
  // A byte of the BIOS data area at segment 0040h.
  virtual uint8_t ReadBiosData(uint16_t offset) = 0;
  // An I/O port read (the display status ports).
  virtual uint8_t ReadPort(uint16_t port) = 0;

  // --- The serial-port driver (the caller's line) ---
  virtual void SerialOpen(int port, int& irq, int dataBits, int parity, int32_t speed, int handshake,
                          int useFossil) = 0;
  virtual void SerialClose() = 0;
  virtual void SerialPurgeInput() = 0;
  virtual int SerialCharWaiting() = 0;
  virtual int SerialReadChar() = 0;
  virtual void SerialSendString(const std::string& bytes) = 0;
  virtual void SerialSetCarrierWatch(int mode) = 0;
  virtual int SerialCarrierLost() = 0;
  virtual void SerialSetDtr(int on) = 0;

  // --- The speaker ---
  // Plays a tone for a number of ticks and returns when it has sounded that long.
  virtual void PlayTone(int hertz, int ticks) = 0;

  // --- Child programs ---
  // Runs a command line through the command interpreter and waits for it; an empty command
  // line runs the interpreter itself for interactive use. Answers the child's exit status,
  // or -1 when the interpreter could not be started at all.
  virtual int RunCommand(const std::string& commandLine) = 0;
  // Variables the next child programs get in their environment (the caller's name for a
  // noise maker's notification, say): never in the command line, where the caller's own
  // text could change what the command does.
  virtual void SetChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) = 0;

  // --- The program ---
  // The command tail: the arguments joined by single blanks.
  virtual std::string CommandTail() = 0;
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  // The folder that names without a folder are relative to.
  virtual std::string CurrentDirectory() = 0;
  // A message for the sysop where the console cannot show it (standard error on the host);
  // one given before the console opens is shown on it too, when it opens.
  virtual void ReportToSysop(const std::string& text) = 0;
  // Ends the program. On the test machine control returns to the test instead.
  [[noreturn]] virtual void EndProgram(int status) = 0;

  // --- Newer calls go last: a door linked against an earlier shared kit still finds every
  // call above at its place ---
  // The serial driver's next byte without taking it (a FOSSIL's peek ahead), -1 when none
  // is waiting.
  virtual int SerialPeekChar() = 0;
  // The program is about to end with status (the door's exit hooks run next, then
  // EndProgram): the machine gives back what it holds (terminals, the line, the room) and,
  // where it can, cuts the rest off after boundMs, ending the process with that status.
  virtual void BeginProgramEnd(int status, int boundMs) {
    (void)status;
    (void)boundMs;
  }
  // The serial driver's next byte, left waiting, when it is all that a pass of the kit's
  // key wait at the tick count ticks would find: the count still reads ticks, the keyboard
  // buffer is empty, Alt is up and the carrier is there; -1 otherwise. It answers as those
  // calls made one after the other do (which is what this one makes); a machine may give
  // the same answer from one look at everything, as it is asked at each key of a flood.
  virtual int SerialPeekQuietChar(uint32_t ticks);
};

// The door's own end, which the host runs at a safe point when the BBS asks the door to
// stop (SIGTERM, or another signal that would end it). reason names it for the log
// ("SIGTERM from the BBS", "SIGINT"). The kit installs it at start-up and its handler ends
// the program itself, as every end of the kit does; until then the host just ends.
using TerminationHandler = void (*)(const std::string& reason);
void SetTerminationHandler(TerminationHandler handler);
TerminationHandler CurrentTerminationHandler();

// The kit's time field while a child program has the machine (the sysop's shell, a noise
// maker), when the kit itself does not run: given the tick count now, it shows the minutes
// left as the time check shows them (the sysop's room always, the time field where the
// status line is on the screen), and nothing else (the limit and the low-time warning
// wait for the time check after the child); it answers the tick count at which it has a new
// minute to show (kTicksPerDay: midnight), or 0 for none. A machine calls it as the child
// starts and at each tick it answered until the child ends. The kit installs it at start-up.
using ChildTimeKeeper = uint32_t (*)(uint32_t ticks);
void SetChildTimeKeeper(ChildTimeKeeper keeper);
ChildTimeKeeper CurrentChildTimeKeeper();

// Ends the program through the machine in use; never returns.
[[noreturn]] void EndProgram(int status);

// The machine in use. The host binary installs the host machine; a test installs a fresh
// test machine for each case.
Machine& TheMachine();
void InstallMachine(Machine* machine);

// The kit's own form of TheMachine, inline: the kit asks for the machine many times at each
// of a caller's keys, and a call out to the exported TheMachine for it cost a tenth of a
// flood's processor time. The pointer stays inside the kit (hidden), so a door keeps calling
// TheMachine; with no machine installed, TheMachine tells the door's author so.
namespace machine_seam {
extern Machine* gInstalled __attribute__((visibility("hidden")));
}  // namespace machine_seam
inline Machine& CurrentMachine() {
  Machine* machine = machine_seam::gInstalled;
  if (machine == nullptr) [[unlikely]] return TheMachine();
  return *machine;
}

}  // namespace tocsinet
