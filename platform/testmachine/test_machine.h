// The test machine: a scripted PC behind the same seam as the host.
//
// Owns: a clock the test sets and that moves only when the kit sleeps, waits or plays a
// tone; a keyboard buffer the test fills; a caller's line the test feeds and reads; the
// screen cells and hardware cursor; the tones, child commands, interrupts and line
// operations the kit made; the probe answers; the environment and the program's end, which
// hands control back to the test.
// Does not own: files (they are real files in a folder the test chooses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tocsinet {

// Thrown by EndProgram so that the test regains control where the program would have ended.
struct ProgramEnded {
  int status;
};

// Thrown when the kit runs the test clock far past any sensible script: a test that would
// otherwise hang fails instead.
struct RunawayClock {
  uint32_t ticks;
};

struct Tone {
  int hertz;
  int ticks;
  bool operator==(const Tone&) const = default;
};

// Answers of the probes. The defaults are the host's: plain DOS 7 on a VGA, nothing else.
struct ProbeAnswers {
  bool windows = false;            // INT 2Fh AX=1600h answers AL != 0
  uint16_t desqviewVersion = 0;    // INT 15h AX=1022h answers this in BX
  uint16_t desqviewBx = 0;         // INT 21h AX=2B01h "DESQ" answers this in BX
  uint16_t desqviewShadow = 0xB800;  // INT 21h AX=2B02h answers this segment in DX
  bool doubleDos = false;          // INT 21h AX=E400h answers AL != 0
  bool pcMos = false;              // the PC-MOS presence test
  uint8_t dosMajor = 7;            // INT 21h AX=3001h answers this in AL
  bool fossil = false;             // INT 14h AH=04h answers AX=1954h
  uint16_t network = 0;            // INT 21h AX=DC00h answers this in AL
  uint8_t crtPortLow = 0xD4;       // byte 0040:0063h (B4h monochrome, D4h colour)
  bool herculesToggle = false;     // bit 7 of port 3BAh changes
  uint8_t displayCode = 8;         // INT 10h AX=1A00h: BL (AL=1Ah answered unless 0xFF)
  bool egaBios = true;             // INT 10h AH=12h BL=10h answers
  uint8_t egaBh = 0;
  uint8_t egaCl = 0x09;
};

class TestMachine : public Machine {
 public:
  TestMachine();
  ~TestMachine() override;

  // --- What the test scripts ---
  uint32_t ticks = 0;
  // Runs fn when the clock reaches tick (at a sleep, a wait or a tone that crosses it).
  void At(uint32_t tick, std::function<void()> fn);
  // Moves the clock on by n ticks, running what is due.
  void Advance(uint32_t n);
  // How a sleep moves the clock. Off: one tick a sleep. On: a sleep runs on, tick by tick,
  // to the kit's planned wake tick, and returns early at a tick where something the test
  // scheduled ran or (waking on input) when a key or a caller's byte is waiting, as the host
  // wakes on input and signals. The kit must behave the same either way; the tests run both
  // ways (TOCSINET_TEST_SLEEP=planned turns it on for a whole run).
  bool sleepsToWakeTick = false;
  // Whether sleeps run to the wake tick in this run of the tests.
  static bool SleepsToWakeTickByDefault();
  // The clock may run at most this many ticks past where the test set it before the test
  // fails as a runaway (about 15 hours of kit time by default).
  uint32_t runawayLimit = 1000000;

  void QueueKey(uint16_t biosKey);
  void QueueText(const std::string& text);         // ordinary keys, one per byte
  void QueueExtended(uint8_t scan);                // NUL and scan code (F1, arrows)
  void QueueAlt(uint8_t scan);                     // an Alt combination
  bool altHeld = false;      // Alt held down, whatever the buffer holds
  uint8_t extraShiftFlags = 0;
  bool console = true;

  void FeedCaller(const std::string& bytes);
  // Runs fn just after the kit takes the caller's nth byte (counted from 1 over the whole
  // run), before it does anything with it: what happens between two keys of a flood, while
  // the clock stands still unless fn moves it.
  void AfterCallerByte(std::size_t n, std::function<void()> fn);
  std::size_t callerBytesTaken = 0;
  void DropCarrier() { carrier = false; }
  void RestoreCarrier() { carrier = true; }
  bool carrier = true;

  ProbeAnswers probes;

  std::map<std::string, std::string> env;
  std::string commandTail;
  std::string currentDirectory = ".";
  // What a child command does (runs during RunCommand); answers its exit status.
  std::function<int(const std::string&)> onCommand;

  // --- What the kit did ---
  std::string sent;                     // every byte sent to the caller
  std::vector<std::string> lineLog;     // "open 1 irq=0 hs=2 fossil=0", "dtr 0", "purge", "watch 1", "close"
  std::vector<int> dtrChanges;          // each SerialSetDtr argument, in order
  std::vector<uint32_t> dtrTicks;       // the clock at each DTR change
  int serialPort = -1;                  // the port of the last open (0 = inactive)
  int carrierWatch = 2;
  std::vector<Tone> tones;
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, std::string>> childEnvironment;
  std::vector<std::string> interrupts;  // "2F 1600", "15 1022", "21 2B01" ...
  std::vector<std::string> sysopReports;
  std::vector<std::string> logLines;    // every event the kit wrote to the log, in order
  std::string dropFileNode;             // the node the kit noted from the drop file
  uint8_t screen[kScreenBytes];
  int cursorRow = 0;                    // the hardware cursor, zero-based
  int cursorColumn = 0;
  int sleeps = 0;
  std::optional<int> endStatus;
  // What the sysop's room was told: the session, each state in order, the last minutes.
  std::optional<SessionSummary> sessionSummary;
  std::vector<SessionSummary> sessionSummaries;  // every description, the first at the start
  std::vector<DoorState> doorStates;
  std::vector<std::string> ownDoorStates;  // the names of the Own states, in order
  int32_t minutesLeft = -1;

  // --- Reading the screen (rows and columns from 1) ---
  std::string RowText(int row) const;                  // the 80 characters of a row
  std::string RowTextTrimmed(int row) const;           // without trailing blanks
  uint8_t CharAt(int row, int column) const;
  uint8_t AttrAt(int row, int column) const;
  std::string Text(int row, int column, int length) const;
  void ClearScreenCells(uint8_t attribute = 0x07);

  // --- Machine ---
  void DescribeSession(const SessionSummary& summary) override {
    sessionSummary = summary;
    sessionSummaries.push_back(summary);
  }
  void SetDoorState(DoorState state) override { doorStates.push_back(state); }
  void SetOwnDoorState(const std::string& name) override {
    doorStates.push_back(DoorState::Own);
    ownDoorStates.push_back(name);
  }
  void SetMinutesLeft(int32_t minutes) override { minutesLeft = minutes; }
  uint32_t ReadTicks() override;
  void Sleep(bool wakeOnInput) override;
  void SetWakeTick(uint32_t readAt, uint32_t wakeAt) override;
  void ClearWakeTick() override { wakePlanned_ = false; }
  bool PeekKey(uint16_t& key) override;
  bool TakeKey(uint16_t& key) override;
  uint8_t ShiftFlags() override;
  uint8_t* ScreenMemory() override { return screen; }
  void SetHardwareCursor(int row, int column) override;
  bool HasConsole() override { return console; }
  void Interrupt(uint8_t number, Registers& regs) override;
  uint8_t ReadBiosData(uint16_t offset) override;
  uint8_t ReadPort(uint16_t port) override;
  void SerialOpen(int port, int& irq, int dataBits, int parity, int32_t speed, int handshake,
                  int useFossil) override;
  void SerialClose() override;
  void SerialPurgeInput() override;
  int SerialCharWaiting() override;
  int SerialReadChar() override;
  int SerialPeekChar() override;
  void SerialSendString(const std::string& bytes) override;
  void SerialSetCarrierWatch(int mode) override;
  int SerialCarrierLost() override;
  void SerialSetDtr(int on) override;
  void PlayTone(int hertz, int ticks) override;
  int RunCommand(const std::string& commandLine) override;
  void SetChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) override {
    childEnvironment = variables;
  }
  std::string CommandTail() override { return commandTail; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::string CurrentDirectory() override { return currentDirectory; }
  void ReportToSysop(const std::string& text) override { sysopReports.push_back(text); }
  void WriteLog(const std::string& event) override { logLines.push_back(event); }
  void NoteDropFileNode(const std::string& node) override { dropFileNode = node; }
  [[noreturn]] void EndProgram(int status) override;

  std::deque<uint16_t> keys;
  std::deque<uint8_t> callerBytes;

 private:
  // Moves the clock on by one tick; true when something scheduled ran at it.
  bool Tick();
  // A child runs (RunCommand), and the tick its time keeper asked to be called again at.
  bool childRunning_ = false;
  uint32_t childTimeDue_ = 0;
  bool wakePlanned_ = false;
  uint32_t wakeReadAt_ = 0, wakeAt_ = 0;
  std::multimap<uint32_t, std::function<void()>> due_;
  std::multimap<std::size_t, std::function<void()>> afterByte_;
  uint64_t ranTicks_ = 0;
  int herculesReads_ = 0;
  Machine* previous_ = nullptr;
};

}  // namespace tocsinet
