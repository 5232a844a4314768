// Owns: the host's clock, sleep, probe answers, environment and end.
#include "platform/host/host_machine.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <utility>

#include "platform/descriptors.h"
#include "platform/host/event_loop.h"
#include "platform/host/host_heap.h"
#include "platform/host/host_log.h"
#include "platform/host/host_node.h"
#include "platform/host/host_shell_relay.h"
#include "platform/host/host_signals.h"
#include "room/room_door.h"

namespace tocsinet {

namespace {

constexpr long long kMicrosPerDay = 86400LL * 1000000LL;
// A kit that looks at its keys without waiting lets the loop take a turn this often, so the
// console's keys and a watcher's are seen meanwhile.
constexpr long long kLookAroundNs = 10LL * 1000 * 1000;

// The local time of day once, at the start, beside the monotonic clock's reading then. The
// count goes on from there with the monotonic clock alone: the wall clock set back or on
// during a session (by the sysop, a time server, daylight saving) is never taken for time
// that passed, which would end a caller's wait at once or stretch it.
struct ClockAnchor {
  long long localMicros = 0;  // microseconds since local midnight at the anchor
  long long monotonicNs = 0;
};

ClockAnchor ReadClockAnchor() {
  ClockAnchor anchor;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  anchor.monotonicNs = HostMonotonicNs();
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  long long sinceMidnight = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  anchor.localMicros = sinceMidnight * 1000000LL + now.tv_nsec / 1000;
  return anchor;
}

const ClockAnchor& TheClockAnchor() {
  static const ClockAnchor anchor = ReadClockAnchor();
  return anchor;
}

// Microseconds since local midnight, as the anchor and the time since give it: the count
// still starts again when a day has passed since the anchor's midnight.
long long MicrosSinceMidnight() {
  const ClockAnchor& anchor = TheClockAnchor();
  long long elapsed = (HostMonotonicNs() - anchor.monotonicNs) / 1000;
  return (anchor.localMicros + elapsed) % kMicrosPerDay;
}

// The BIOS count: seconds since midnight x 1193180 / 65536, rounded down.
uint32_t TicksAt(long long micros) {
  long long ticks = micros * 1193180LL / (65536LL * 1000000LL);
  if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
  return static_cast<uint32_t>(ticks);
}

// Microseconds until the tick count next changes.
long long MicrosToNextTick(long long micros) {
  long long ticks = micros * 1193180LL / (65536LL * 1000000LL);
  // The first microsecond of tick ticks+1, rounded up.
  long long next = ((ticks + 1) * 65536LL * 1000000LL + 1193180LL - 1) / 1193180LL;
  long long wait = next - micros;
  return wait < 1 ? 1 : wait;
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Microseconds from micros until tick begins (kTicksPerDay: midnight).
long long MicrosToTick(long long micros, uint32_t tick) {
  long long start = tick >= kTicksPerDay ? 86400LL * 1000000LL
                                         : (static_cast<long long>(tick) * 65536LL * 1000000LL + 1193180LL - 1) / 1193180LL;
  long long wait = start - micros;
  return wait < 1 ? 1 : wait;
}

}  // namespace

namespace {

// An exception that nothing caught leaves the program's state unknown: its end gives back
// the terminals, the line and the room, and runs nothing more of the door's.
bool gEndingUncaught = false;

// Nothing ends the door with SIGABRT and its terminals as they are: an exception that
// nothing caught (one thrown inside the door's own exit, or out of a destructor) is logged,
// and the door ends with everything given back.
[[noreturn]] void EndOnUncaughtException() {
  static bool entered = false;
  if (entered) std::_Exit(0);  // the restoring itself failed: end without it
  entered = true;
  gEndingUncaught = true;
  std::string what = "an exception of unknown kind";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
  }
  WriteHostLog("internal error: " + what + " (uncaught); the door ends with its terminals restored");
  tocsinet::EndProgram(0);
}

}  // namespace

HostMachine::HostMachine(std::string commandTail) : commandTail_(std::move(commandTail)) {
  std::set_terminate(EndOnUncaughtException);
  // From here on a descriptor is the BBS's only if it came through the exec (the kit's own
  // are all marked close-on-exec), so a number the drop file or the line setting names never
  // lands on one of the door's.
  NoteInheritedDescriptors();
  lineSetting_ = ParseLineSetting(Setting("TOCSINET_LINE"));
  charset_ = ParseCallerCharset(Setting("TOCSINET_CALLER_CHARSET"), charsetProblem_);
  InstallHostSignals();
  // The room is served in every wait, its coalesced update due cutting one short.
  roomWatch_ = TheEventLoop().WatchSet([this](std::vector<pollfd>& fds) { room_.AddWaitDescriptors(fds); },
                          [this](const pollfd* ready, std::size_t count) { ServeRoom(ready, count); },
                          [this]() -> long long {
                            long long ms = room_.MillisecondsToUpdate(HostMonotonicMs());
                            return ms < 0 ? -1 : HostMonotonicNs() + ms * 1000000LL;
                          });
  // The local time of day is read here, once.
  TheClockAnchor();
  // A log setting that cannot be used is told with the log's own notices below, once the
  // door knows whether standard error is the caller's line.
  if (auto problem = HostLogSettingProblem()) logNotices_.push_back(*problem);
  // The log's own troubles (no syslog here, a full disk) reach the sysop. Those said before
  // the session begins wait until the door knows whether standard error is the caller's
  // line, then go there and on the console, before the door's screen.
  SetHostLogListener([this](const std::string& notice) {
    if (logNoticesHeld_) {
      logNotices_.push_back(notice);
    } else {
      ReportToSysop(notice);
    }
  });
}

void HostMachine::TellLogNotices(bool standardErrorIsLine) {
  logNoticesHeld_ = false;
  for (const std::string& notice : logNotices_) {
    bool written = !standardErrorIsLine && WriteForSysop(notice);
    console_.ShowOnOpening(notice + "\n", written);
  }
  logNotices_.clear();
}

bool HostMachine::ChooseLocalSession(bool dropFileRead, bool dropFileSaysLocal) {
  sessionChoice_ = ChooseSession(lineSetting_, dropFileRead, dropFileSaysLocal);
  return sessionChoice_->local;
}

HostMachine::~HostMachine() {
  SetHostLogListener(nullptr);
  RestoreAll();
}

void HostMachine::BeginSession(bool localSession, int dropFileHandle) {
  if (sessionBegun_) return;
  sessionBegun_ = true;
  localSession_ = localSession;
  std::string why = sessionChoice_ && !sessionChoice_->why.empty() ? sessionChoice_->why : "";
  if (localSession) {
    // A setting that cannot be used changes nothing here: the sysop is at this terminal.
    if (lineSetting_.kind == LineKind::Unusable) ReportLineProblem(lineSetting_.problem + "; a local session");
    lineDescription_ = "local (" + (why.empty() ? std::string("the drop file says local") : why) +
                       "; no caller's line, nothing is sent to a caller)";
  } else {
    // A caller's socket named by the drop file is the line unless the sysop says otherwise.
    std::string problem;
    LineSetting chosen = ChooseLine(lineSetting_, dropFileHandle, problem);
    line_.Configure(chosen, charset_);
    if (!problem.empty()) ReportLineProblem(problem);
    if (why.empty()) {
      why = !problem.empty()                     ? "the default"
            : lineSetting_.given                 ? "TOCSINET_LINE"
            : chosen.kind == LineKind::Socket    ? "the drop file's socket"
                                                 : "the default";
    }
    const std::string charset = DescribeCallerCharset(charset_);
    lineDescription_ = "remote, line " + tocsinet::DescribeLine(chosen) + " (" + why + ")" +
                       (charset.empty() ? "" : ", " + charset);
  }
  // Told once the line is known, so that a caller on standard error is not told it.
  if (!charsetProblem_.empty()) ReportLineProblem(charsetProblem_);
  // A door's session start asks whether the session is local first; the sysop's viewer and
  // room client begin a local session outright and claim no terminal.
  bool door = sessionChoice_.has_value();
  TellLogNotices(false);
  console_.Open(localSession, localSession ? -1 : line_.InFd(), localSession ? -1 : line_.OutFd(), door);
  const char* sound = std::getenv("TOCSINET_SOUND");
  speaker_.Configure(sound != nullptr ? sound : "auto", &console_);
}

void HostMachine::BeginWithoutSession() {
  if (sessionBegun_) return;
  // Standard input and output are the caller's line unless TOCSINET_LINE names another or
  // asks for a local session: only then may "auto" take the door's own terminal as the sysop's.
  bool stdioIsLine =
      !lineSetting_.local && (lineSetting_.kind == LineKind::Stdio || lineSetting_.kind == LineKind::Unusable);
  TellLogNotices(stdioIsLine && (SameStream(2, 0) || SameStream(2, 1)));
  console_.Open(!stdioIsLine, stdioIsLine ? 0 : -1, stdioIsLine ? 1 : -1, true);
}

std::string HostMachine::DescribeLine() { return lineDescription_; }

// A line setting that could not be used: in the log always, and for the sysop.
void HostMachine::ReportLineProblem(const std::string& text) {
  WriteHostLog(text);
  ReportToSysop(text);
}

// The kit's events are code page 437 text, a caller's name and location among them.
void HostMachine::WriteLog(const std::string& event) { WriteHostLogCp437(event); }

void HostMachine::NoteDropFileNode(const std::string& node) { SetDropFileNode(node); }

void HostMachine::DescribeSession(const SessionSummary& summary) {
  // Only a remote session's door is in the room: a local one has its sysop at its own
  // terminal already.
  if (localSession_) return;
  if (!sessionDescribed_) {
    sessionDescribed_ = true;
    sessionStartTime_ = static_cast<int64_t>(time(nullptr));
    room_.Open(
        HostNode(),
        [this](const std::string& problem) {
          WriteHostLog(problem);
          ReportToSysop(problem);
        },
        [](const std::string& event) { WriteHostLog(event); });
  }
  // A later description (the door naming the caller as it knows them) keeps the start.
  room_.SetSession(summary, sessionStartTime_);
}

void HostMachine::SetDoorState(DoorState state) {
  if (state == DoorState::Ending) line_.NoteDoorEnding();
  room_.SetState(state);
}

void HostMachine::SetOwnDoorState(const std::string& name) { room_.SetState(DoorState::Own, name); }

void HostMachine::SetMinutesLeft(int32_t minutes) { room_.SetMinutesLeft(minutes); }

void HostMachine::ServeRoom(const pollfd* ready, std::size_t count) {
  if (!room_.Present() && !room_.Joining()) return;
  bool mayAccept = ready == nullptr || (count > 0 && (ready[0].revents & POLLIN) != 0);
  room_.Serve(
      console_.Memory(), cursorRow_, cursorColumn_, [this](uint16_t key, int client) { return TakeRoomKey(key, client); },
      mayAccept);
}

namespace {
constexpr uint16_t kAltJKey = 0x2400;
}  // namespace

bool HostMachine::TakeRoomKey(uint16_t key, int clientId) {
  if (!childRunning_) {
    uint64_t place = keysTaken_ + console_.Keys().size();
    if (!console_.QueueKey(key)) return false;
    if (key == kAltJKey) roomAltJ_.emplace_back(place, clientId);
    return true;
  }
  // Typed for the child: never kept for the door, which would take them once the child ends.
  if (relay_ != nullptr && clientId == shellClient_) {
    relay_->TypeKey(key);
    return true;
  }
  if (std::find(toldDropped_.begin(), toldDropped_.end(), clientId) == toldDropped_.end()) {
    toldDropped_.push_back(clientId);
    room_.SendNotice(clientId, "Keys typed while the door runs the shell or the noise maker are dropped.");
  }
  return true;
}

// The end's cut-off: a thread that only sleeps, then ends the process with the door's status.
// It shares nothing with the rest of the door, so a hook stuck with a lock held (stdio's, the
// log's) cannot hold it up; and it takes no signal, which stays the door's main thread's. A
// plain POSIX thread: std::thread would bring the run time's error categories and their
// relocated tables into every door for this one thread.
namespace {
struct CutOff {
  int status;
  int boundMs;
};
CutOff gCutOff;

void* SleepThenEnd(void*) {
  timespec left{gCutOff.boundMs / 1000, (gCutOff.boundMs % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  _exit(gCutOff.status);
}
}  // namespace

void CutOffEndAfter(int status, int boundMs) {
  gCutOff = {status, boundMs};
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Without a thread the end goes on without its bound.
    pthread_create(&thread, &attributes, SleepThenEnd, nullptr);
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void HostMachine::BeginProgramEnd(int status, int boundMs) {
  if (endBegun_) return;
  endBegun_ = true;
  // A SIGTERM that comes now is already being answered: it starts no second end.
  ending_ = true;
  line_.NoteDoorEnding();
  RestoreAll();
  CutOffEndAfter(status, boundMs);
}

void HostMachine::RestoreAll() {
  // Once: the end gives everything back before the door's exit hooks run, and what they or
  // the program's end do after it finds the line, the console and the room closed.
  if (restored_) return;
  restored_ = true;
  room_.SendLastPicture(console_.Memory(), cursorRow_, cursorColumn_);
  room_.Close();
  line_.FlushSends();
  console_.Flush(true);
  console_.Close();
  line_.Close();
  speaker_.Close();
}

void HostMachine::CheckSignals() {
  if (gResizeSignal) {
    gResizeSignal = 0;
    console_.Invalidate();
    console_.Flush(true);
  }
  // In a local session there is no line to lose: a hang-up is the sysop's own terminal
  // going away, and the door ends as it does when the BBS asks it to.
  if (gHangupSignal && !line_.Active() && gTerminateSignal == 0) gTerminateSignal = SIGHUP;
  if (gTerminateSignal && !ending_) {
    // The flag stays up while the door's exit runs, so that its last sends give up at once
    // on a line that takes nothing (the BBS stops reading a caller who has gone) instead of
    // holding the end up until the BBS kills the door with its terminals as they are.
    ending_ = true;
    line_.NoteDoorEnding();
    if (TerminationHandler handler = CurrentTerminationHandler()) handler(TerminationReason(gTerminateSignal));
    EndProgram(0);
  }
}

uint32_t HostMachine::ReadTicks() {
  CheckSignals();
  // The count changes 18.2 times a second and the kit reads it several times a key: while
  // the coarse clock, however far behind, says the next change is still ahead, the count
  // read last is the count now.
  if (tickCache_.valid && HostCoarseMonotonicNs() < tickCache_.coarseBeforeNs) {
    return tickCache_.ticks;
  }
  const long long monotonic = HostMonotonicNs();
  const long long now = DoorMicros();
  tickCache_.ticks = TicksAt(now);
  tickCache_.changesAtNs = monotonic + MicrosToNextTick(now) * 1000;
  tickCache_.coarseBeforeNs = tickCache_.changesAtNs - HostCoarseLagNs();
  tickCache_.valid = true;
  return tickCache_.ticks;
}

long long HostMachine::DoorMicros() const { return (MicrosSinceMidnight() + passedMicros_) % kMicrosPerDay; }

bool HostMachine::PassWaitAtOnce() {
  if (!line_.CallerGoneAtEnd()) return false;
  long long now = DoorMicros();
  uint32_t tick = TicksAt(now);
  long long wait = MicrosToNextTick(now);
  if (wakePlan_ && tick >= wakePlan_->readAt && tick < wakePlan_->wakeAt) wait = MicrosToTick(now, wakePlan_->wakeAt);
  passedMicros_ += wait;
  tickCache_.valid = false;
  return true;
}

long long HostMachine::MicrosToSleep() {
  long long now = DoorMicros();
  uint32_t tick = TicksAt(now);
  long long wait = MicrosToNextTick(now);
  // A plan made before midnight, or one whose tick has come, is over.
  // So is one the line has overtaken: the carrier went before the kit last looked.
  if (wakePlan_ && tick >= wakePlan_->readAt && tick < wakePlan_->wakeAt && !line_.LossUnseen()) {
    wait = MicrosToTick(now, wakePlan_->wakeAt);
  }
  long long ms = console_.WakeInMs();
  if (ms >= 0 && ms * 1000 < wait) wait = ms * 1000 < 1 ? 1 : ms * 1000;
  return wait;
}

void HostMachine::Sleep(bool wakeOnInput) {
  CheckSignals();
  // What the kit has sent goes out before it waits, the caller's side first, as the kit
  // sent it before it drew.
  line_.FlushSends();
  console_.Flush(true);
  if (PassWaitAtOnce()) return;
  // A loss the line found outside a wait (a send that broke) wakes the kit once at once,
  // as a byte would, so that its next look at the carrier comes now, not a tick later; a
  // kit that does not watch the carrier then sleeps as before.
  if (line_.LossUnseen() && !lossWakeGiven_) {
    lossWakeGiven_ = true;
    return;
  }
  if (wakeOnInput) {
    uint16_t key;
    if (console_.PeekKey(key) || line_.CharWaiting() != 0) return;
  }
  // One turn of the loop, where every source (the caller's bytes, the line's hang-up, the
  // console, the room, the signals) is heard. A pause that the caller's bytes or a key wake
  // early simply sleeps again: the kit's count has not moved.
  GiveBackFreeHeap(HostMonotonicMs());
  TheEventLoop().Turn(HostMonotonicNs() + MicrosToSleep() * 1000);
  console_.ExpirePendingEscape(HostMonotonicMs());
  line_.Pump();
  CheckSignals();
}

// The console's and a watcher's keys come in the loop's turns; a kit that looks at the
// keyboard without sleeping in between gives the loop one now and then.
void HostMachine::LookAtKeyboard() { LookAtKeyboardAt(HostCoarseMonotonicNs()); }

void HostMachine::LookAtKeyboardAt(long long coarseNs) {
  TheEventLoop().LookAroundAt(kLookAroundNs, coarseNs);
  if (console_.EscapePending()) console_.ExpirePendingEscape(HostMonotonicMs());
}

bool HostMachine::PeekKey(uint16_t& key) {
  LookAtKeyboard();
  return console_.PeekKey(key);
}

bool HostMachine::TakeKey(uint16_t& key) {
  LookAtKeyboard();
  if (!console_.TakeKey(key)) return false;
  uint64_t place = keysTaken_++;
  // A watcher's Alt-J taken now: the shell it starts is relayed to that watcher.
  shellClient_ = 0;
  std::erase_if(roomAltJ_, [&](const std::pair<uint64_t, int>& altJ) {
    if (altJ.first == place) shellClient_ = altJ.second;
    return altJ.first <= place;
  });
  return true;
}

uint8_t HostMachine::ShiftFlags() {
  LookAtKeyboard();
  return console_.ShiftFlags();
}

void HostMachine::SetHardwareCursor(int row, int column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  console_.SetCursor(row, column);
}

void HostMachine::ScreenChanged() {
  console_.Changed();
  if (room_.Watched()) room_.ServeScreen(console_.Memory(), cursorRow_, cursorColumn_);
}

void HostMachine::Interrupt(uint8_t number, Registers& regs) {
  // Plain DOS 7 on a VGA colour adapter: no Windows, DESQview, DoubleDOS, PC-MOS, FOSSIL or
  // network. Every release call gives up the time slice the Linux way.
  switch (number) {
    case 0x2F:
      if (regs.ax == 0x1600) regs.ax = 0x1600 & 0xFF00;
      if (regs.ax == 0x1680) Sleep(true);
      break;
    case 0x15:
      if (regs.ax == 0x1022) regs.bx = 0;
      if (regs.ax == 0x1000) Sleep(true);
      break;
    case 0x28:
    case 0x38:
      Sleep(true);
      break;
    case 0x10:
      if (regs.ax == 0x1A00) {
        regs.ax = 0x001A;
        regs.bx = 0x0008;
      } else if (regs.Ah() == 0x12 && regs.Bl() == 0x10) {
        regs.bx = 0x0003;
        regs.cx = static_cast<uint16_t>((regs.cx & 0xFF00) | 0x09);
      }
      break;
    case 0x21:
      if (regs.ax == 0xE400) regs.ax = 0xE400;
      else if (regs.ax == 0xEE01) Sleep(true);
      else if (regs.Ah() == 0x30) regs.ax = 0x0007;
      else if (regs.ax == 0xDC00) regs.ax = 0xDC00;
      break;
    default:
      break;
  }
}

uint8_t HostMachine::ReadBiosData(uint16_t offset) { return offset == 0x63 ? 0xD4 : 0; }

uint8_t HostMachine::ReadPort(uint16_t) { return 0; }

void HostMachine::SerialOpen(int port, int& irq, int, int, int32_t, int handshake, int useFossil) {
  line_.Open(port, irq, handshake, useFossil);
}
void HostMachine::SerialClose() { line_.Close(); }
void HostMachine::SerialPurgeInput() { line_.PurgeInput(); }
int HostMachine::SerialCharWaiting() {
  CheckSignals();
  return line_.CharWaiting();
}
int HostMachine::SerialReadChar() { return line_.ReadChar(); }
int HostMachine::SerialPeekChar() {
  CheckSignals();
  return line_.PeekChar();
}
void HostMachine::SerialSendString(const std::string& bytes) { line_.SendString(bytes); }
void HostMachine::SerialSetCarrierWatch(int mode) { line_.SetCarrierWatch(mode); }
// The calls of the base's answer one after the other, with one reading of the coarse clock
// for the tick count's cache and the loop's look: under a flood this is asked at every key,
// and each of those calls read it again.
int HostMachine::SerialPeekQuietChar(uint32_t ticks) {
  CheckSignals();
  const long long coarse = HostCoarseMonotonicNs();
  const bool cached = tickCache_.valid && coarse < tickCache_.coarseBeforeNs;
  if ((cached ? tickCache_.ticks : ReadTicks()) != ticks) return -1;
  LookAtKeyboardAt(coarse);
  uint16_t key = 0;
  if (console_.PeekKey(key) || (console_.ShiftFlags() & kShiftAlt) != 0) return -1;
  // The look may have heard a signal.
  CheckSignals();
  return line_.PeekQuietChar();
}

int HostMachine::SerialCarrierLost() {
  CheckSignals();
  return line_.CarrierLost();
}
void HostMachine::SerialSetDtr(int on) { line_.SetDtr(on); }

void HostMachine::PlayTone(int hertz, int ticks) {
  line_.FlushSends();
  console_.Flush(true);
  // The sysop hears the tone where they are, too; an alarm's run of tones keeps the room
  // served between two of them.
  ServeRoom(nullptr, 0);
  if (line_.CallerGoneAtEnd()) {
    // Played for nobody: its time passes at once, as a wait's does.
    long long played = ticks < 0 ? 0 : ticks > static_cast<int>(kTicksPerDay) ? kTicksPerDay : ticks;
    passedMicros_ += played * 65536LL * 1000000LL / 1193180LL;
    tickCache_.valid = false;
    CheckSignals();
    return;
  }
  room_.PlayTone(hertz, ticks);
  speaker_.Play(hertz, ticks, line_.InputFd());
  // SIGTERM ends the alarm at once, not after its remaining tones.
  CheckSignals();
}

int HostMachine::RunCommand(const std::string& commandLine) {
  line_.FlushSends();
  console_.Flush(true);
  // The variables go into the door's own environment for the child to inherit; the door
  // itself never reads them.
  for (const auto& [name, value] : childEnvironment_) setenv(name.c_str(), value.c_str(), 1);
  // The sysop's own shell, asked for from a room client, runs there; anything else (a local
  // Alt-J, the noise maker) on the console's terminal as ever.
  ShellRelay relay(room_);
  const int shellClient = std::exchange(shellClient_, 0);
  ChildRun run;
  EventLoop::Id relayWatch = 0;
  if (commandLine.empty() && shellClient != 0 && relay.Open(shellClient)) {
    relay_ = &relay;
    run.terminal = relay.ChildTerminal();
    run.term = relay.Term();
    run.started = [&relay] { relay.ChildStarted(); };
    run.terminalGone = [&relay] { return !relay.Serve(); };
    relayWatch = TheEventLoop().WatchSet([&relay](std::vector<pollfd>& fds) { relay.AddWaitDescriptors(fds); },
                                         [&relay](const pollfd*, std::size_t) { relay.Serve(); });
  }
  // The console's keys typed meanwhile, when the console is not the child's, are dropped:
  // never kept for the door to take once the child has ended.
  const std::size_t consoleKeys = console_.Keys().size();
  childRunning_ = true;
  toldDropped_.clear();
  // The caller's time goes on while the child runs: its time field and the room's minutes
  // follow it, from a deadline of the loop the child is waited in.
  EventLoop::Id timeWatch = 0;
  long long timeDueNs = -1;
  if (ChildTimeKeeper keeper = CurrentChildTimeKeeper()) {
    auto keep = [this, keeper, &timeDueNs] {
      const long long now = DoorMicros();
      const uint32_t next = keeper(TicksAt(now));
      timeDueNs = next == 0 ? -1 : HostMonotonicNs() + MicrosToTick(now, next) * 1000;
      ScreenChanged();
    };
    keep();
    timeWatch = TheEventLoop().Deadline([&timeDueNs] { return timeDueNs; }, keep);
  }
  int status = RunHostCommand(commandLine, console_, line_, run);
  childRunning_ = false;
  if (timeWatch != 0) TheEventLoop().Forget(timeWatch);
  if (relayWatch != 0) TheEventLoop().Forget(relayWatch);
  relay.Close();
  if (relay_ != nullptr) {
    while (console_.Keys().size() > consoleKeys) console_.Keys().pop_back();
  }
  relay_ = nullptr;
  CheckSignals();
  return status;
}

std::optional<std::string> HostMachine::GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HostMachine::CurrentDirectory() {
  // Asked for in a block of the C library's, not a PATH_MAX buffer on the stack: the call is
  // deep in the door's start, and a stack page once written stays with the process for
  // good, where a freed block goes back.
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return ".";
  std::string answer = folder;
  std::free(folder);
  return answer;
}

// Before the session has begun the line is not open yet, so standard error is compared
// with what the line setting will use. A socket shared with standard input or output is a
// BBS handing the caller's connection to every stream; a terminal shared with them is as
// likely the sysop's own shell, where the message must show, until the door has chosen a
// remote session.
bool HostMachine::StandardErrorIsCallersLine() const {
  struct stat st;
  if (fstat(2, &st) != 0) return false;
  switch (lineSetting_.kind) {
    case LineKind::Socket:
      if (lineSetting_.fd >= 0) return SameStream(2, lineSetting_.fd);
      break;
    case LineKind::Tty: {
      struct stat device;
      return S_ISCHR(st.st_mode) && stat(lineSetting_.path.c_str(), &device) == 0 && device.st_rdev == st.st_rdev;
    }
    case LineKind::Connect:
    case LineKind::Unix:
      return false;  // the door's own connection
    case LineKind::Stdio:
    case LineKind::Unusable:
      // Once the door has chosen a remote session, standard input and output are the
      // caller's whatever they are, and so is a standard error shared with them.
      if (sessionChoice_ && !sessionChoice_->local) return SameStream(2, 0) || SameStream(2, 1);
      break;
  }
  return S_ISSOCK(st.st_mode) && (SameStream(2, 0) || SameStream(2, 1));
}

void HostMachine::ReportToSysop(const std::string& text) {
  bool written = WriteForSysop(text);
  // Said before the console opens (what the drop file's board should change, a setting the
  // door cannot use): the console shows it too, before the door's screen.
  if (!console_.Present()) console_.ShowOnOpening(text + "\n", written);
}

bool HostMachine::WriteForSysop(const std::string& text) {
  // Standard error may be the caller's screen (the same stream as the line): then say nothing.
  if (sessionBegun_ ? line_.IsSameStream(2) : StandardErrorIsCallersLine()) return false;
  // Nor twice on one terminal: when standard error is the console, the console shows it.
  if (console_.Present() && SameStream(2, console_.InputFd())) return false;
  std::string lineOut = text + "\n";
  return write(2, lineOut.data(), lineOut.size()) == static_cast<ssize_t>(lineOut.size());
}

void HostMachine::EndProgram(int status) {
  RestoreAll();
  // exit() entered again (a door's static destructor that ends the door) would be undefined.
  static bool exiting = false;
  if (exiting || gEndingUncaught) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  exiting = true;
  // As exit() ends any program: the door's C streams flushed, its static destructors and
  // atexit functions run, so its files are whole.
  std::exit(status);
}

}  // namespace tocsinet
