// The host machine: the PC's services as a Linux host gives them.
//
// Owns: the tick count (the local time of day read once, then the monotonic clock),
// sleeping until input or the next tick, the probe answers (plain DOS 7 on a VGA), the
// environment and the command tail, messages for the sysop without a console, and the
// program's end with everything restored.
// Does not own: the console, the line, the speaker and child programs (their own files).
#pragma once

#include <poll.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_child.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"
#include "platform/host/host_line.h"
#include "platform/host/host_speaker.h"
#include "platform/machine.h"
#include "room/room_door.h"

namespace tocsinet {

class HostMachine : public Machine {
 public:
  // commandTail: the drop file's path as the command line gave it (blank: a local session).
  explicit HostMachine(std::string commandTail);
  ~HostMachine() override;

  // Opens the console once the program knows whether the session is local or remote.
  // Until then (while the drop file is read) there is no console and messages go to
  // standard error. dropFileHandle: the caller's socket named by the drop file, or -1.
  void BeginSession(bool localSession, int dropFileHandle) override;
  void BeginWithoutSession() override;
  std::string DescribeLine() override;
  void WriteLog(const std::string& event) override;
  void NoteDropFileNode(const std::string& node) override;
  void DescribeSession(const SessionSummary& summary) override;
  void SetDoorState(DoorState state) override;
  void SetOwnDoorState(const std::string& name) override;
  void SetMinutesLeft(int32_t minutes) override;
  bool ChooseLocalSession(bool dropFileRead, bool dropFileSaysLocal) override;
  // Restores the terminal and the line (every way out passes here).
  void RestoreAll();

  uint32_t ReadTicks() override;
  // Sleeps in one turn of the host's loop over everything that can end the sleep: the
  // caller's bytes (wakeOnInput), the console's keys, the signals, the line's hang-up, the
  // room's sockets; until
  // the next tick, or the kit's wake tick when it has planned one, or sooner when the
  // console, the line or the room has something of its own to do.
  void Sleep(bool wakeOnInput) override;
  void SetWakeTick(uint32_t readAt, uint32_t wakeAt) override { wakePlan_ = WakePlan{readAt, wakeAt}; }
  void ClearWakeTick() override { wakePlan_.reset(); }
  bool PeekKey(uint16_t& key) override;
  bool TakeKey(uint16_t& key) override;
  uint8_t ShiftFlags() override;
  uint8_t* ScreenMemory() override { return console_.Memory(); }
  void SetHardwareCursor(int row, int column) override;
  void ScreenChanged() override;
  bool HasConsole() override { return console_.Present(); }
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
    childEnvironment_ = variables;
  }
  std::string CommandTail() override { return commandTail_; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::string CurrentDirectory() override;
  void ReportToSysop(const std::string& text) override;
  [[noreturn]] void EndProgram(int status) override;
  void BeginProgramEnd(int status, int boundMs) override;
  int SerialPeekQuietChar(uint32_t ticks) override;

  HostConsole& Console() { return console_; }
  HostLine& Line() { return line_; }
  HostRoom& Room() { return room_; }

 private:
  struct WakePlan {
    uint32_t readAt, wakeAt;
  };
  void CheckSignals();
  void LookAtKeyboard();
  // LookAtKeyboard with the coarse clock already read.
  void LookAtKeyboardAt(long long coarseNs);
  // A watcher's key: queued for the door, or, while a child runs, typed into a relayed
  // shell by its own client or dropped with a notice.
  bool TakeRoomKey(uint16_t key, int clientId);
  // Serves the sysop's room; ready: what the last wait saw of the room's descriptors.
  void ServeRoom(const pollfd* ready, std::size_t count);
  bool StandardErrorIsCallersLine() const;
  void ReportLineProblem(const std::string& text);
  // ReportToSysop's writing: true when the text went to standard error.
  bool WriteForSysop(const std::string& text);
  // The log's notices held until the session's line is known: to standard error unless it
  // is the caller's line, and to the console as it opens.
  void TellLogNotices(bool standardErrorIsLine);
  std::vector<std::string> logNotices_;
  bool logNoticesHeld_ = true;
  long long MicrosToSleep();
  // The local time of day in microseconds as the door's tick count tells it.
  long long DoorMicros() const;
  // The door is ending and its caller has gone: the wait the kit begins passes at once,
  // the count moving on to where the kit's plan (or the next tick) puts it, so the kit's
  // steps are the same as after a real wait and only the waiting is left out.
  bool PassWaitAtOnce();
  std::optional<WakePlan> wakePlan_;
  std::string commandTail_;
  std::vector<std::pair<std::string, std::string>> childEnvironment_;
  HostConsole console_;
  HostLine line_;
  HostSpeaker speaker_;
  HostRoom room_;
  int cursorRow_ = 0, cursorColumn_ = 0;
  // TOCSINET_LINE and TOCSINET_CALLER_CHARSET, read once before the door opened anything.
  LineSetting lineSetting_;
  CallerCharset charset_;
  std::string charsetProblem_;
  bool sessionBegun_ = false;
  bool localSession_ = true;
  // Why the session is local or remote, when it is not plain from the line (the log's
  // start line says it).
  std::optional<SessionChoice> sessionChoice_;
  // The room is joined at the session's first description; later ones change what it shows.
  bool sessionDescribed_ = false;
  int64_t sessionStartTime_ = 0;
  std::string lineDescription_;  // for the log's start line
  bool ending_ = false;
  bool endBegun_ = false;
  bool restored_ = false;
  // The waits passed at once at the door's end, which the tick count includes.
  long long passedMicros_ = 0;
  bool lossWakeGiven_ = false;
  int roomWatch_ = 0;  // the room's source in the host's loop
  // Where the last Alt-J the kit took came from: the room client whose key it was (its
  // shell is relayed there), or 0 for the local keyboard. Keys are counted as they are
  // taken, and a watcher's Alt-J is known by its place in the keyboard buffer.
  uint64_t keysTaken_ = 0;
  std::vector<std::pair<uint64_t, int>> roomAltJ_;
  int shellClient_ = 0;
  // While a child runs: the relayed shell, if any, and the watchers told that their keys
  // were dropped.
  bool childRunning_ = false;
  class ShellRelay* relay_ = nullptr;
  std::vector<int> toldDropped_;
  // The tick count read last, and the monotonic clock's reading at which it changes.
  struct TickCache {
    bool valid = false;
    uint32_t ticks = 0;
    long long changesAtNs = 0;
    // changesAtNs less the coarse clock's lag, worked out once a tick rather than at each read.
    long long coarseBeforeNs = 0;
  } tickCache_;
};

}  // namespace tocsinet
