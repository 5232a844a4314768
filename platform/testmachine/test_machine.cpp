// Owns: the scripted PC of the tests.
#include "platform/testmachine/test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tocsinet {

// Installs itself at once, so kit code that asks for TheMachine from here on gets this object; the
// screen starts as blanks with attribute 07h.
TestMachine::TestMachine() : sleepsToWakeTick(SleepsToWakeTickByDefault()) {
  ClearScreenCells(0x07);
  previous_ = nullptr;
  InstallMachine(this);
}

// Leaves no machine installed: a later call to TheMachine ends the process with status 1.
TestMachine::~TestMachine() { InstallMachine(nullptr); }

// The tick is a count of the day, not a delay. Tick moves the clock before it looks here, so a
// function set for the current count waits until that count comes round again.
void TestMachine::At(uint32_t tick, std::function<void()> fn) { due_.emplace(tick, std::move(fn)); }

// The one place where the clock moves. Answers whether a function set with At ran, which Sleep
// uses to end early.
bool TestMachine::Tick() {
  ticks = (ticks + 1) % kTicksPerDay;
  // A wait that would never end leaves by this exception instead of hanging the test.
  if (++ranTicks_ > runawayLimit) throw RunawayClock{ticks};
  // A keeper's answer of kTicksPerDay means midnight, where the count reads 0, hence the
  // remainder. A plain 0 means nothing is due and must be ruled out first, or it would match
  // midnight too.
  if (childRunning_ && childTimeDue_ != 0 && (ticks == childTimeDue_ % kTicksPerDay)) {
    if (ChildTimeKeeper keeper = CurrentChildTimeKeeper()) childTimeDue_ = keeper(ticks);
  }
  auto [first, last] = due_.equal_range(ticks);
  // The functions are moved out and erased before any runs, because one may call At or move the
  // clock itself; none can then run twice or disturb the range being walked.
  std::vector<std::function<void()>> run;
  for (auto it = first; it != last; ++it) run.push_back(std::move(it->second));
  due_.erase(first, last);
  for (auto& fn : run) fn();
  return !run.empty();
}

bool TestMachine::SleepsToWakeTickByDefault() {
  const char* setting = std::getenv("TOCSINET_TEST_SLEEP");
  return setting != nullptr && std::strcmp(setting, "planned") == 0;
}

void TestMachine::Advance(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) Tick();
}

void TestMachine::QueueKey(uint16_t biosKey) { keys.push_back(biosKey); }

void TestMachine::QueueText(const std::string& text) {
  for (unsigned char c : text) keys.push_back(MakeBiosKey(0, c));
}

// The character byte is 0, as for function and arrow keys: scan 59 becomes 3B00h.
void TestMachine::QueueExtended(uint8_t scan) { keys.push_back(MakeBiosKey(scan, 0)); }

// The entry has the same form as QueueExtended's; ShiftFlags reports Alt down for it only when
// IsAltScan knows the scan code.
void TestMachine::QueueAlt(uint8_t scan) { keys.push_back(MakeBiosKey(scan, 0)); }

void TestMachine::FeedCaller(const std::string& bytes) {
  for (unsigned char c : bytes) callerBytes.push_back(c);
}

// n counts the bytes taken by SerialReadChar since the start, so 1 is the first. The function runs
// inside that read, before the kit has the byte.
void TestMachine::AfterCallerByte(std::size_t n, std::function<void()> fn) { afterByte_.emplace(n, std::move(fn)); }

std::string TestMachine::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) text += static_cast<char>(CharAt(row, column));
  return text;
}

std::string TestMachine::RowTextTrimmed(int row) const {
  std::string text = RowText(row);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Rows and columns count from 1, and each cell takes two bytes: row 2, column 3 is (80 + 2) * 2 =
// byte 164, with its attribute at 165.
uint8_t TestMachine::CharAt(int row, int column) const {
  return screen[((row - 1) * kScreenColumns + (column - 1)) * 2];
}

uint8_t TestMachine::AttrAt(int row, int column) const {
  return screen[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
}

// Runs on into the next row and stops at the end of the screen: 10 cells asked for at row 25,
// column 78 give 3.
std::string TestMachine::Text(int row, int column, int length) const {
  std::string text;
  int offset = (row - 1) * kScreenColumns + (column - 1);
  for (int i = 0; i < length && offset + i < kScreenColumns * kScreenRows; ++i) {
    text += static_cast<char>(screen[(offset + i) * 2]);
  }
  return text;
}

void TestMachine::ClearScreenCells(uint8_t attribute) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = attribute;
  }
}

uint32_t TestMachine::ReadTicks() { return ticks; }

void TestMachine::Sleep(bool wakeOnInput) {
  ++sleeps;
  // A plan made before midnight, or one whose tick has come, is over: the next tick ends
  // the sleep as it always does.
  bool planned = sleepsToWakeTick && wakePlanned_ && ticks >= wakeReadAt_ && ticks < wakeAt_;
  if (!planned) {
    Tick();
    return;
  }
  while (true) {
    bool happened = Tick();
    // The count never reads kTicksPerDay, so a plan for midnight waits for the wrap to 0.
    bool arrived = wakeAt_ == kTicksPerDay ? ticks == 0 : ticks >= wakeAt_;
    // Looked at only after a tick, so input already waiting still costs the sleep one tick.
    bool input = wakeOnInput && (!keys.empty() || !callerBytes.empty());
    if (happened || arrived || input) return;
  }
}

void TestMachine::SetWakeTick(uint32_t readAt, uint32_t wakeAt) {
  wakePlanned_ = true;
  // Kept so that Sleep can tell a plan from the day before: read at 1573000, it no longer holds
  // when the count is 5.
  wakeReadAt_ = readAt;
  wakeAt_ = wakeAt;
}

bool TestMachine::PeekKey(uint16_t& key) {
  if (keys.empty()) return false;
  key = keys.front();
  return true;
}

bool TestMachine::TakeKey(uint16_t& key) {
  if (keys.empty()) return false;
  key = keys.front();
  keys.pop_front();
  return true;
}

uint8_t TestMachine::ShiftFlags() {
  uint8_t flags = extraShiftFlags;
  bool alt = altHeld;
  // As on the host terminal: an Alt combination waiting in the buffer means Alt is down.
  for (uint16_t key : keys) {
    // Looks through the whole buffer, not just its head. The zero character keeps an ordinary key
    // out: 1E61h is a plain letter, 1E00h is Alt with it.
    if (CharOf(key) == 0 && IsAltScan(ScanOf(key))) alt = true;
  }
  if (alt) flags |= kShiftAlt;
  return flags;
}

void TestMachine::SetHardwareCursor(int row, int column) {
  cursorRow = row;
  cursorColumn = column;
}

// Logs the number and AX as they came in, before any answer changes them. A call not known here
// leaves the registers as they were, which a probe reads as absent. The time-slice calls sleep, so
// an idle loop built on them still moves the clock.
void TestMachine::Interrupt(uint8_t number, Registers& regs) {
  char entry[16];
  std::snprintf(entry, sizeof entry, "%02X %04X", number, regs.ax);
  interrupts.emplace_back(entry);
  switch (number) {
    case 0x2F:
      if (regs.ax == 0x1600) regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | (probes.windows ? 3 : 0));
      if (regs.ax == 0x1680) Sleep(true);
      break;
    case 0x15:
      if (regs.ax == 0x1022) regs.bx = probes.desqviewVersion;
      if (regs.ax == 0x1000) Sleep(true);
      break;
    case 0x28:
    case 0x38:
      Sleep(true);
      break;
    case 0x14:
      if (regs.Ah() == 0x04) regs.ax = probes.fossil ? 0x1954 : regs.ax;
      break;
    case 0x10:
      if (regs.ax == 0x1A00) {
        // A displayCode of FFh plays a BIOS without this call: AX comes back 0 and BX is
        // untouched.
        if (probes.displayCode != 0xFF) {
          regs.ax = 0x1A;
          regs.bx = probes.displayCode;
        } else {
          regs.ax = 0;
        }
      } else if (regs.Ah() == 0x12 && regs.Bl() == 0x10 && probes.egaBios) {
        regs.bx = static_cast<uint16_t>((probes.egaBh << 8) | 0x03);
        regs.cx = static_cast<uint16_t>((regs.cx & 0xFF00) | probes.egaCl);
      }
      break;
    case 0x21:
      if (regs.Ah() == 0x2B && regs.cx == 0x4445 && regs.dx == 0x5351) {
        if (regs.Al() == 0x01) regs.bx = probes.desqviewBx;
        if (regs.Al() == 0x02) regs.dx = probes.desqviewShadow;
      } else if (regs.ax == 0xE400) {
        regs.ax = static_cast<uint16_t>(0xE400 | (probes.doubleDos ? 1 : 0));
      } else if (regs.ax == 0xEE01) {
        Sleep(true);
      } else if (regs.Ah() == 0x30) {
        bool mosQuery = regs.bx == 0x3000 && regs.cx == 0x3000 && regs.dx == 0x3000;
        // PC-MOS answers its own version when BX, CX and DX all hold 3000h.
        regs.ax = (mosQuery && probes.pcMos) ? 0x0005 : static_cast<uint16_t>(probes.dosMajor);
      } else if (regs.ax == 0xDC00) {
        regs.ax = static_cast<uint16_t>(0xDC00 | probes.network);
      }
      break;
    default:
      break;
  }
}

uint8_t TestMachine::ReadBiosData(uint16_t offset) { return offset == 0x63 ? probes.crtPortLow : 0; }

uint8_t TestMachine::ReadPort(uint16_t port) {
  // Successive reads give 80h, 00h, 80h and so on, so a probe that watches for the top bit to
  // change sees it.
  if (port == 0x3BA && probes.herculesToggle) return (++herculesReads_ & 1) ? 0x80 : 0x00;
  return 0;
}

void TestMachine::SerialOpen(int port, int& irq, int, int, int32_t, int handshake, int useFossil) {
  char entry[64];
  std::snprintf(entry, sizeof entry, "open %d irq=%d hs=%d fossil=%d", port, irq, handshake, useFossil);
  lineLog.emplace_back(entry);
  serialPort = port;
  // The log entry above holds the irq the caller passed; only a FOSSIL that is both asked for and
  // present replaces it.
  if (useFossil != 0 && probes.fossil) irq = 0x1954;
}

void TestMachine::SerialClose() { lineLog.emplace_back("close"); }

void TestMachine::SerialPurgeInput() {
  lineLog.emplace_back("purge");
  // Purged bytes do not count as taken, so they bring no AfterCallerByte function nearer.
  callerBytes.clear();
}

int TestMachine::SerialCharWaiting() {
  if (serialPort <= 0) return 0;
  // In watch mode 2 a lost carrier hides bytes that are still queued; SerialReadChar would still
  // hand them out.
  if (!carrier && carrierWatch == 2) return 0;
  return callerBytes.empty() ? 0 : 1;
}

int TestMachine::SerialReadChar() {
  // An empty line gives 0, the same as a zero byte, so ask SerialCharWaiting first.
  if (serialPort <= 0 || callerBytes.empty()) return 0;
  uint8_t c = callerBytes.front();
  callerBytes.pop_front();
  auto [first, last] = afterByte_.equal_range(++callerBytesTaken);
  std::vector<std::function<void()>> run;
  for (auto it = first; it != last; ++it) run.push_back(std::move(it->second));
  afterByte_.erase(first, last);
  for (auto& fn : run) fn();
  return c;
}

int TestMachine::SerialPeekChar() {
  // Goes by SerialCharWaiting, so a byte hidden by a lost carrier is not shown here either.
  if (SerialCharWaiting() == 0) return -1;
  return callerBytes.front();
}

void TestMachine::SerialSendString(const std::string& bytes) {
  if (serialPort <= 0) return;
  if (!carrier) return;  // nothing reaches a caller who is gone; the send does not hang
  sent += bytes;
}

void TestMachine::SerialSetCarrierWatch(int mode) {
  lineLog.push_back("watch " + std::to_string(mode));
  carrierWatch = mode;
}

int TestMachine::SerialCarrierLost() {
  // A session without a port has no carrier to lose.
  if (serialPort <= 0) return 0;
  return carrier ? 0 : 1;
}

void TestMachine::SerialSetDtr(int on) {
  lineLog.push_back("dtr " + std::to_string(on));
  dtrChanges.push_back(on);
  // The tick beside each change lets a test measure how long the line was held down.
  dtrTicks.push_back(ticks);
}

void TestMachine::PlayTone(int hertz, int toneTicks) {
  tones.push_back({hertz, toneTicks});
  // The clock runs through the tone, so functions set with At fire during it. A negative length
  // must become 0 here: cast to unsigned, -1 would be over four thousand million ticks.
  Advance(static_cast<uint32_t>(toneTicks < 0 ? 0 : toneTicks));
}

int TestMachine::RunCommand(const std::string& commandLine) {
  commands.push_back(commandLine);
  // The kit's time field follows the clock the child moves (Advance), as the host's loop
  // keeps it while its child runs.
  ChildTimeKeeper keeper = CurrentChildTimeKeeper();
  childTimeDue_ = keeper != nullptr ? keeper(ticks) : 0;
  childRunning_ = keeper != nullptr;
  struct Ended {
    bool& running;
    // A destructor clears the flag because onCommand may leave by an exception, ProgramEnded or
    // RunawayClock; later ticks would otherwise go on calling the keeper.
    ~Ended() { running = false; }
  } ended{childRunning_};
  return onCommand ? onCommand(commandLine) : 0;
}

std::optional<std::string> TestMachine::GetEnv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

void TestMachine::EndProgram(int status) {
  endStatus = status;
  // The exception satisfies the promise never to return and unwinds through the kit to the test;
  // the status is stored first, so it can be read afterwards.
  throw ProgramEnded{status};
}

}  // namespace tocsinet
