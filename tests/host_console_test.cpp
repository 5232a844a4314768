// The sysop's console on the host: the key parser (terminal bytes to PC keys), the renderer
// on a real pseudo-terminal decoded by a terminal emulator library, and the terminal's modes.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host_console.h"
#include "platform/host/host_machine.h"
#include "platform/machine.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_screen.h"

using namespace tocsinet;

namespace {

// --- The key parser ---

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<uint16_t> keys;
};

constexpr uint16_t Ext(int scan) { return MakeBiosKey(static_cast<uint8_t>(scan), 0); }
constexpr uint16_t Key(int scan, int character) {
  return MakeBiosKey(static_cast<uint8_t>(scan), static_cast<uint8_t>(character));
}

const std::vector<KeyCase>& KeyCases() {
  static const std::vector<KeyCase> cases = {
      {"letters keep their scan codes", "aA z", {Key(30, 'a'), Key(30, 'A'), Key(57, ' '), Key(44, 'z')}},
      {"digits and punctuation", "1!/", {Key(2, '1'), Key(2, '!'), Key(53, '/')}},
      {"enter is CR", "\r", {Key(28, 13)}},
      {"backspace as DEL", "\x7f", {Key(14, 8)}},
      {"backspace as BS", "\x08", {Key(14, 8)}},
      {"tab and ctrl-c", "\t\x03", {Key(15, 9), Key(46, 3)}},
      {"lone escape after the wait", "\x1b", {Key(1, 27)}},
      {"two escapes", "\x1b\x1b", {Key(1, 27), Key(1, 27)}},
      {"escape then enter", "\x1b\r", {Key(1, 27), Key(28, 13)}},
      {"escape then punctuation", "\x1b.", {Key(1, 27), Key(52, '.')}},
      {"alt letters, escape-prefixed", "\x1bx\x1bR\x1bh\x1bJ\x1b" "c", {Ext(45), Ext(19), Ext(35), Ext(36), Ext(46)}},
      {"alt digits, minus, equals", "\x1b" "1\x1b" "0\x1b-\x1b=", {Ext(120), Ext(129), Ext(130), Ext(131)}},
      {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"cursor keys, application mode", "\x1bOA\x1bOD", {Ext(72), Ext(75)}},
      {"home and end, three forms", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
       {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(71), Ext(79)}},
      {"insert delete page keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"F1 to F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"F5 to F10", "\x1b[15~\x1b[17~\x1b[21~", {Ext(63), Ext(64), Ext(68)}},
      {"F1 to F5, rxvt", "\x1b[11~\x1b[14~", {Ext(59), Ext(62)}},
      {"F1 to F5, Linux console", "\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},
      {"alt F-keys, xterm modifier", "\x1b[1;3P\x1b[21;3~\x1bO3Q", {Ext(104), Ext(113), Ext(105)}},
      {"meta counts as alt", "\x1b[1;9P", {Ext(104)}},
      {"shift and ctrl F-keys", "\x1b[1;2P\x1b[15;5~", {Ext(84), Ext(98)}},
      {"modified cursor keys", "\x1b[1;3A\x1b[1;5C\x1b[3;3~", {Ext(152), Ext(116), Ext(163)}},
      {"alt through modifyOtherKeys", "\x1b[27;3;120~\x1b[27;3;49~", {Ext(45), Ext(120)}},
      {"alt through the CSI u form", "\x1b[106;3u\x1b[61;3u", {Ext(36), Ext(131)}},
      {"ctrl letter through modifyOtherKeys", "\x1b[27;5;99~", {Key(46, 3)}},
      {"shift-tab", "\x1b[Z", {Ext(15)}},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x96\x91\xc2\xa0", {Key(0, 0x82), Key(0, 0xB0), Key(0, 0xFF)}},
      {"UTF-8 without a code page 437 byte", "\xe2\x82\xac\xe2\x98\xba\xf0\x9f\x98\x80x", {Key(45, 'x')}},
      {"broken UTF-8 is dropped", "\xc3" "a\x80\xff" "b", {Key(30, 'a'), Key(48, 'b')}},
      {"mouse and focus reports are dropped", "\x1b[<0;10;5M\x1b[I\x1b[?1;2c" "a", {Key(30, 'a')}},
      {"unknown sequence dropped whole", "\x1b[99~\x1b[1;3X" "b", {Key(48, 'b')}},
      {"cut-short CSI after the wait", "\x1b[", {Key(1, 27), Key(26, '[')}},
      {"ESC O alone is Alt-O", "\x1bO", {Ext(24)}},
  };
  return cases;
}

std::vector<uint16_t> ParseAll(const std::vector<std::string>& pieces) {
  HostConsole console;
  for (const std::string& piece : pieces) console.FeedInput(piece, 1000);
  console.ExpirePendingEscape(1000 + 60);
  return {console.Keys().begin(), console.Keys().end()};
}

std::string Hex(const std::vector<uint16_t>& keys) {
  std::string out;
  char buffer[8];
  for (uint16_t k : keys) {
    std::snprintf(buffer, sizeof buffer, "%04X ", k);
    out += buffer;
  }
  return out;
}

TEST(ConsoleKeys, BytesBecomePcKeys) {
  for (const KeyCase& c : KeyCases()) {
    EXPECT_EQ(Hex(ParseAll({c.bytes})), Hex(c.keys)) << c.name;
  }
}

// The terminal's bytes come in reads of any size: a sequence split anywhere (within the
// escape wait) must give the same keys.
TEST(ConsoleKeys, SplittingTheInputChangesNothing) {
  for (const KeyCase& c : KeyCases()) {
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Hex(ParseAll(bytes)), Hex(c.keys)) << c.name << " byte by byte";
    for (size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(Hex(ParseAll({c.bytes.substr(0, split), c.bytes.substr(split)})), Hex(c.keys))
          << c.name << " split at " << split;
    }
  }
}

TEST(ConsoleKeys, EscapeWaitsBeforeItIsAKey) {
  HostConsole console;
  console.FeedInput("\x1b", 0);
  console.ExpirePendingEscape(20);
  EXPECT_TRUE(console.Keys().empty()) << "an ESC may still start a sequence";
  console.ExpirePendingEscape(60);
  EXPECT_EQ(Hex({console.Keys().begin(), console.Keys().end()}), Hex({Key(1, 27)}));

  // ESC, then a letter well after the wait: the Esc key and the letter, not Alt.
  HostConsole later;
  later.FeedInput("\x1b", 0);
  later.FeedInput("x", 200);
  EXPECT_EQ(Hex({later.Keys().begin(), later.Keys().end()}), Hex({Key(1, 27), Key(45, 'x')}));

  // The same within the wait: Alt-X.
  HostConsole quick;
  quick.FeedInput("\x1b", 0);
  quick.FeedInput("x", 10);
  EXPECT_EQ(Hex({quick.Keys().begin(), quick.Keys().end()}), Hex({Ext(45)}));
}

TEST(ConsoleKeys, AltFlagWhileAnAltKeyWaits) {
  HostConsole console;
  EXPECT_EQ(console.ShiftFlags(), 0);
  console.FeedInput("a\x1bx", 0);
  EXPECT_EQ(console.ShiftFlags() & kShiftAlt, kShiftAlt);
  uint16_t key = 0;
  ASSERT_TRUE(console.TakeKey(key));
  EXPECT_EQ(key, Key(30, 'a'));
  EXPECT_EQ(console.ShiftFlags() & kShiftAlt, kShiftAlt) << "Alt-X still waits";
  ASSERT_TRUE(console.TakeKey(key));
  EXPECT_EQ(key, Ext(45));
  EXPECT_EQ(console.ShiftFlags(), 0);
  console.FeedInput("\x1b[1;3P", 0);
  EXPECT_EQ(console.ShiftFlags() & kShiftAlt, kShiftAlt) << "Alt-F1";
  console.Keys().clear();
  console.FeedInput("\x1b[A\x1b[15~", 0);
  EXPECT_EQ(console.ShiftFlags(), 0) << "plain extended keys are no Alt combination";
}

TEST(ConsoleKeys, BufferIsBounded) {
  HostConsole console;
  console.FeedInput(std::string(40, 'k'), 0);
  EXPECT_EQ(console.Keys().size(), 15u);
}

// Whatever the terminal sends, the parser stays within bounds and, once the escape wait has
// run out, reads the next key as it is.
TEST(ConsoleKeys, ArbitraryBytesNeverBreakTheParser) {
  std::mt19937 random(1);
  const std::string pieces[] = {"\x1b", "[", "O", "1", ";", "3", "~", "\xc3", "\xe2\x96", "\x80", "A", "\x7f", "\r"};
  for (int round = 0; round < 2000; ++round) {
    HostConsole console;
    std::string bytes;
    int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      if (random() % 2) bytes += pieces[random() % std::size(pieces)];
      else bytes += static_cast<char>(random() & 0xFF);
    }
    console.FeedInput(bytes, 0);
    console.ExpirePendingEscape(100);
    EXPECT_LE(console.Keys().size(), 15u);
    console.Keys().clear();
    console.FeedInput("z", 200);
    ASSERT_EQ(Hex({console.Keys().begin(), console.Keys().end()}), Hex({Key(44, 'z')})) << "after " << bytes;
  }
}

// --- The renderer, on a pseudo-terminal ---

// A pseudo-terminal whose master side is read all the time (so the console never blocks on
// a full buffer) and decoded by libvterm, the way the sysop's terminal would show it.
class SysopTerminal {
 public:
  explicit SysopTerminal(int rows = 25, int columns = 80) : screen_(rows, columns, true) {
    if (pty_.Open(false, rows, columns)) reader_ = std::thread([this] { ReadMaster(); });
  }
  ~SysopTerminal() { CloseMaster(); }
  // The sysop's window closes.
  void CloseMaster() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    pty_.CloseMaster();
  }
  bool Ready() const { return pty_.master >= 0 && pty_.slave >= 0; }
  // The sysop resizes the window (what came before is on the screen first).
  void Resize(int rows, int columns) {
    Settle();
    ASSERT_TRUE(pty_.Resize(rows, columns));
    screen_.Resize(rows, columns);
  }
  const std::string& SlavePath() const { return pty_.path; }
  int Master() const { return pty_.master; }
  // The slave, held open so the master never sees a hang-up between the console's opens.
  int Holder() const { return pty_.slave; }

  // Everything the console has sent so far, fed to the emulator. A marker written through
  // the terminal behind the console's bytes shows when they have all come through (the
  // pseudo-terminal hands data on asynchronously).
  std::string Settle() {
    static const std::string kMarker = "\x1b_settled\x1b\\";
    EXPECT_EQ(write(Holder(), kMarker.data(), kMarker.size()), static_cast<ssize_t>(kMarker.size()));
    std::string bytes;
    for (int waited = 0; waited < 5000; waited += 5) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t at = received_.find(kMarker);
        if (at != std::string::npos) {
          bytes = received_.substr(0, at);
          received_.erase(0, at + kMarker.size());
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    screen_.Feed(bytes);
    return bytes;
  }

  std::string Glyph(int row, int column) const { return screen_.Glyph(row, column); }
  std::string Row(int row, int from = 0, int count = 80) const { return screen_.Row(row, from, count); }
  VTermScreenCell Cell(int row, int column) const { return screen_.Cell(row, column); }
  VTermPos Cursor() const { return screen_.Cursor(); }
  bool CursorVisible() const { return screen_.CursorVisible(); }
  bool AltScreen() const { return screen_.AltScreen(); }

 private:
  void ReadMaster() {
    while (!stop_) {
      pollfd p{pty_.master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
      char buffer[4096];
      ssize_t n = read(pty_.master, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  Pty pty_;
  TerminalScreen screen_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

// Writes text into the console's screen memory, as the kit does.
void PutText(HostConsole& console, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    int at = (row * 80 + column + static_cast<int>(i)) * 2;
    console.Memory()[at] = static_cast<uint8_t>(text[i]);
    console.Memory()[at + 1] = attribute;
  }
}

class ConsoleOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal.Ready());
    setenv("TOCSINET_CONSOLE", terminal.SlavePath().c_str(), 1);
    setenv("TOCSINET_CONSOLE_TERM", "xterm-256color", 1);
  }
  void Put(int row, int column, const std::string& text, uint8_t attribute) {
    PutText(console, row, column, text, attribute);
  }
  SysopTerminal terminal;
  HostConsole console;
};

TEST_F(ConsoleOnPty, ShowsTheCellsAsTheyAre) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  Put(0, 0, "Hello", 0x1E);                       // yellow on blue
  Put(1, 0, "\x01\x03\x7f\xb0\xc9\xcd\xbb", 0x8C);  // blinking bright red: glyphs of codes
  Put(2, 0, "\x1b[2J\x07", 0x07);                 // a caller's escape sequence, as cells
  Put(3, 0, std::string("A\0B\xff" "C", 5), 0x70);
  Put(24, 79, "Z", 0x4F);                         // the last cell must not scroll the screen
  console.SetCursor(5, 10);
  console.Flush(true);
  terminal.Settle();

  EXPECT_TRUE(terminal.AltScreen());
  EXPECT_EQ(terminal.Row(0, 0, 6), "Hello ");
  EXPECT_EQ(terminal.Row(1, 0, 7), "☺♥⌂░╔═╗");
  EXPECT_EQ(terminal.Row(2, 0, 5), "←[2J•");
  EXPECT_EQ(terminal.Row(3, 0, 5), "A B C");
  EXPECT_EQ(terminal.Glyph(24, 79), "Z");

  VTermScreenCell hello = terminal.Cell(0, 1);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&hello.fg));
  EXPECT_EQ(hello.fg.indexed.idx, AnsiIndex(14));
  EXPECT_EQ(hello.bg.indexed.idx, AnsiIndex(1));
  EXPECT_FALSE(hello.attrs.blink);
  VTermScreenCell heart = terminal.Cell(1, 1);
  EXPECT_EQ(heart.fg.indexed.idx, AnsiIndex(12));
  EXPECT_EQ(heart.bg.indexed.idx, AnsiIndex(0));
  EXPECT_TRUE(heart.attrs.blink);
  VTermScreenCell corner = terminal.Cell(24, 79);
  EXPECT_EQ(corner.fg.indexed.idx, AnsiIndex(15));
  EXPECT_EQ(corner.bg.indexed.idx, AnsiIndex(4));

  EXPECT_EQ(terminal.Cursor().row, 5);
  EXPECT_EQ(terminal.Cursor().col, 10);
  EXPECT_TRUE(terminal.CursorVisible());

  // A cursor off the screen (the usual way to hide it) is not shown.
  console.SetCursor(25, 0);
  console.Flush(true);
  terminal.Settle();
  EXPECT_FALSE(terminal.CursorVisible());
}

// A door's first output is for its caller: the console takes its terminal's modes at once,
// but writes nothing until the first forced frame (the kit's first wait, after the line's
// sends), and then the screen's own screen and every cell in one write.
TEST_F(ConsoleOnPty, TheFirstFrameWaitsForAForcedOne) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  termios modes{};
  ASSERT_EQ(tcgetattr(terminal.Holder(), &modes), 0);
  EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO)) << "a key typed now would be echoed";
  Put(0, 0, "first", 0x0E);
  console.Changed();
  EXPECT_EQ(terminal.Settle(), "") << "drawn before the door's first wait";
  EXPECT_FALSE(terminal.AltScreen());

  console.Flush(true);
  std::string frame = terminal.Settle();
  EXPECT_EQ(frame.rfind("\x1b[?1049h", 0), 0u) << "the screen's own screen first, in the same write";
  EXPECT_TRUE(terminal.AltScreen());
  EXPECT_EQ(terminal.Row(0, 0, 5), "first");

  // From then on a change is drawn as it comes, coalesced.
  Put(1, 0, "then", 0x07);
  console.Changed();
  terminal.Settle();
  console.Flush(true);
  terminal.Settle();
  EXPECT_EQ(terminal.Row(1, 0, 4), "then");
}

TEST_F(ConsoleOnPty, RedrawsOnlyWhatChanged) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  for (int row = 0; row < 25; ++row) Put(row, 0, std::string(80, static_cast<char>('A' + row)), 0x17);
  console.Flush(true);
  std::string full = terminal.Settle();
  EXPECT_GT(full.size(), 2000u);

  Put(10, 40, "x", 0x1F);
  console.Flush(true);
  std::string small = terminal.Settle();
  EXPECT_LT(small.size(), 40u) << "one changed cell redrew " << small.size() << " bytes";
  EXPECT_EQ(terminal.Row(10, 38, 5), "KKxKK");
  EXPECT_EQ(terminal.Row(9, 0, 3), "JJJ");

  console.Flush(true);
  EXPECT_EQ(terminal.Settle(), "") << "nothing changed, nothing sent";

  // Invalidate (after a resize, say) paints everything again.
  console.Invalidate();
  console.Flush(true);
  EXPECT_GT(terminal.Settle().size(), 2000u);
  EXPECT_EQ(terminal.Row(24, 0, 3), "YYY");
}

TEST_F(ConsoleOnPty, RedrawsAreCoalesced) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  console.Flush(true);
  terminal.Settle();
  auto start = std::chrono::steady_clock::now();
  const int writes = 2000;
  for (int i = 0; i < writes; ++i) {
    Put(i / 80 % 25, i % 80, "#", 0x07);
    console.Changed();
  }
  long long elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  console.Flush(true);
  std::string bytes = terminal.Settle();
  size_t frames = 0;
  for (size_t at = bytes.find("\x1b[?25l"); at != std::string::npos; at = bytes.find("\x1b[?25l", at + 1)) ++frames;
  EXPECT_LE(frames, static_cast<size_t>(elapsedMs / 15 + 2)) << writes << " writes in " << elapsedMs << " ms";
  EXPECT_EQ(terminal.Row(0, 0, 3), "###");
}

TEST_F(ConsoleOnPty, ModesRestoredOnCloseAndAroundAChild) {
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.Holder(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  Put(0, 0, "door", 0x07);
  console.Flush(true);
  terminal.Settle();
  termios during{};
  tcgetattr(terminal.Holder(), &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));

  console.SuspendForChild();
  terminal.Settle();
  termios child{};
  tcgetattr(terminal.Holder(), &child);
  EXPECT_EQ(child.c_lflag, before.c_lflag);
  EXPECT_EQ(child.c_iflag, before.c_iflag);
  EXPECT_TRUE(terminal.AltScreen()) << "the child writes on the door's screen, as on the PC";
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.Row(0, 0, 4), "door");

  console.ResumeAfterChild();
  terminal.Settle();
  EXPECT_TRUE(terminal.AltScreen());
  EXPECT_EQ(terminal.Row(0, 0, 4), "door") << "repainted after the child";

  console.Close();
  std::string last = terminal.Settle();
  termios after{};
  tcgetattr(terminal.Holder(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_FALSE(terminal.AltScreen());
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_NE(last.find("\x1b[0m"), std::string::npos);
  console.Close();  // twice is harmless
  EXPECT_FALSE(console.Present());
}

TEST_F(ConsoleOnPty, KeysArriveThroughTheTerminal) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  ASSERT_EQ(write(terminal.Master(), "q\x1bx\x1b[21~", 8), 8);
  std::vector<uint16_t> keys;
  for (int tries = 0; tries < 100 && keys.size() < 3; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    console.PollInput();
    uint16_t key;
    while (console.TakeKey(key)) keys.push_back(key);
  }
  EXPECT_EQ(Hex(keys), Hex({Key(16, 'q'), Ext(45), Ext(68)}));
}

TEST_F(ConsoleOnPty, NeverTheCallersLine) {
  int line = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  console.Open(false, line, line);
  EXPECT_FALSE(console.Present());
  console.Open(true, -1, line);
  EXPECT_FALSE(console.Present());
  close(line);
}

TEST_F(ConsoleOnPty, SettingsChooseTheConsole) {
  setenv("TOCSINET_CONSOLE", "none", 1);
  console.Open(true, -1, -1);
  EXPECT_FALSE(console.Present());
  console.Memory()[0] = 'x';  // headless: memory only
  console.Changed();
  console.Flush(true);

  // In a remote session the door's own terminal is the caller's, so auto finds none.
  setenv("TOCSINET_CONSOLE", "auto", 1);
  console.Open(false, -1, -1);
  EXPECT_FALSE(console.Present());

  setenv("TOCSINET_CONSOLE", "/no/such/terminal", 1);
  console.Open(true, -1, -1);
  EXPECT_FALSE(console.Present());
}

TEST_F(ConsoleOnPty, HangUpLeavesTheDoorHeadless) {
  console.Open(false, -1, -1);
  ASSERT_TRUE(console.Present());
  console.Flush(true);
  terminal.Settle();
  // The sysop's window closes: the master goes away.
  terminal.CloseMaster();
  for (int tries = 0; tries < 50 && console.Present(); ++tries) {
    console.PollInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(console.Present());
  console.Flush(true);
  console.Close();
}


// --- The fit to the sysop's terminal ---

// Every cell tells where it is: its row's letter, and at every tenth column that column's
// tens digit, so a terminal that shows the wrong part of the screen shows the wrong glyphs.
char MarkOf(int row, int column) {
  return column % 10 == 0 ? static_cast<char>('0' + column / 10) : static_cast<char>('A' + row);
}

void MarkEveryCell(HostConsole& console) {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      console.Memory()[(row * 80 + column) * 2] = static_cast<uint8_t>(MarkOf(row, column));
      console.Memory()[(row * 80 + column) * 2 + 1] = 0x07;
    }
  }
}

struct FitCase {
  const char* name;
  int rows, columns;           // the sysop's terminal
  int cursorRow, cursorColumn;  // where the kit put the cursor
  // What the terminal shows: its first row shows screen row top, columns from left; the
  // status rows (the screen's last two) from statusLeft.
  int top, left, statusLeft;
};

// Checks every cell of the terminal and the cursor against what the case says it shows.
void ExpectFit(const SysopTerminal& terminal, const FitCase& c) {
  int shownRows = c.rows < 25 ? c.rows : 25;
  int shownColumns = c.columns < 80 ? c.columns : 80;
  int statusFrom = c.rows < 25 ? c.rows - 2 : 23;
  for (int row = 0; row < c.rows; ++row) {
    std::string want;
    for (int column = 0; column < c.columns; ++column) {
      if (row >= shownRows || column >= shownColumns) {
        want += ' ';
      } else if (row >= statusFrom) {
        want += MarkOf(23 + row - statusFrom, c.statusLeft + column);
      } else {
        want += MarkOf(c.top + row, c.left + column);
      }
    }
    EXPECT_EQ(terminal.Row(row, 0, c.columns), want) << c.name << ", terminal row " << row;
  }
  int cursorRow = c.cursorRow >= 23 ? statusFrom + c.cursorRow - 23 : c.cursorRow - c.top;
  int cursorColumn = c.cursorColumn - (c.cursorRow >= 23 ? c.statusLeft : c.left);
  EXPECT_TRUE(terminal.CursorVisible()) << c.name;
  EXPECT_EQ(terminal.Cursor().row, cursorRow) << c.name;
  EXPECT_EQ(terminal.Cursor().col, cursorColumn) << c.name;
}

const std::vector<FitCase>& FitCases() {
  static const std::vector<FitCase> cases = {
      {"80x25 shows it all", 25, 80, 12, 40, 0, 0, 0},
      {"100x30 at the top left", 30, 100, 24, 79, 0, 0, 0},
      {"80x24, cursor at the top", 24, 80, 0, 0, 0, 0, 0},
      {"80x24, cursor on the last row above the status line", 24, 80, 22, 5, 1, 0, 0},
      {"80x24, cursor on the status line", 24, 80, 24, 60, 0, 0, 0},
      {"60x20, cursor inside the first rows and past the columns", 20, 60, 10, 70, 0, 11, 0},
      {"60x20, cursor at the bottom right above the status line", 20, 60, 22, 79, 5, 20, 0},
      {"60x20, cursor at the end of the status line", 20, 60, 24, 75, 0, 0, 16},
      {"three rows: one row above the status line", 3, 80, 17, 0, 17, 0, 0},
  };
  return cases;
}

// The console opened on a sysop's terminal of a given size and type.
struct SizedConsole {
  SizedConsole(int rows, int columns, const char* term = "xterm-256color") : terminal(rows, columns) {
    if (!terminal.Ready()) return;
    setenv("TOCSINET_CONSOLE", terminal.SlavePath().c_str(), 1);
    setenv("TOCSINET_CONSOLE_TERM", term, 1);
    console.Open(false, -1, -1);
  }
  bool Ready() const { return console.Present(); }
  // The cursor put there and the cells drawn, all of it come through to the screen.
  void Draw(int cursorRow, int cursorColumn) {
    console.SetCursor(cursorRow, cursorColumn);
    console.Flush(true);
    terminal.Settle();
  }

  SysopTerminal terminal;
  HostConsole console;
};

TEST(ConsoleFit, ShowsWhatFitsWithTheStatusRowsLast) {
  for (const FitCase& c : FitCases()) {
    SizedConsole sized(c.rows, c.columns);
    ASSERT_TRUE(sized.Ready()) << c.name;
    MarkEveryCell(sized.console);
    sized.Draw(c.cursorRow, c.cursorColumn);
    ExpectFit(sized.terminal, c);
  }
}

// The rows shown move with the cursor only as far as it takes to keep it in sight, so the
// screen does not jump about while the kit writes.
TEST(ConsoleFit, FollowsTheCursorAStepAtATime) {
  SizedConsole sized(24, 80);
  ASSERT_TRUE(sized.Ready());
  MarkEveryCell(sized.console);
  struct Step {
    int cursorRow;
    int top;
  };
  for (Step step : {Step{21, 0}, Step{22, 1}, Step{5, 1}, Step{1, 1}, Step{0, 0}, Step{22, 1}, Step{24, 1}}) {
    sized.Draw(step.cursorRow, 3);
    std::string name = "cursor on row " + std::to_string(step.cursorRow);
    ExpectFit(sized.terminal, FitCase{name.c_str(), 24, 80, step.cursorRow, 3, step.top, 0, 0});
  }
}

// A console named by path is not the door's controlling terminal: it sends no SIGWINCH,
// so its size is asked again while the door draws and waits.
TEST(ConsoleFit, ResizedTerminalIsRepainted) {
  SizedConsole sized(25, 80);
  ASSERT_TRUE(sized.Ready());
  MarkEveryCell(sized.console);
  sized.Draw(22, 70);
  ExpectFit(sized.terminal, FitCase{"before", 25, 80, 22, 70, 0, 0, 0});

  for (const FitCase& c : {FitCase{"smaller", 20, 60, 22, 70, 5, 11, 0}, FitCase{"larger", 30, 100, 22, 70, 0, 0, 0},
                           FitCase{"80x24", 24, 80, 22, 70, 1, 0, 0}}) {
    sized.terminal.Resize(c.rows, c.columns);
    // Any wait of the door's (it flushes whenever it waits) a little later.
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      sized.console.Flush(true);
    }
    sized.terminal.Settle();
    ExpectFit(sized.terminal, c);
  }
}

// --- The last picture ---

// When the door ends its picture stays readable: on a terminal with an alternate screen it
// is drawn again on the normal screen, under what the sysop's shell showed there.
TEST(ConsoleLastPicture, StaysOnTheNormalScreen) {
  SizedConsole sized(25, 80);
  ASSERT_TRUE(sized.Ready());
  PutText(sized.console, 0, 0, "ERROR: /tmp/bbs/door.sys not found", 0x0C);
  PutText(sized.console, 2, 0, "\xfe Returning To The BBS", 0x07);
  PutText(sized.console, 3, 0, "  ", 0x1F);  // blanks on blue still show
  sized.Draw(4, 0);
  sized.console.Close();
  SysopTerminal& terminal = sized.terminal;
  terminal.Settle();
  EXPECT_FALSE(terminal.AltScreen());
  EXPECT_EQ(terminal.Row(0, 0, 36), "ERROR: /tmp/bbs/door.sys not found  ");
  EXPECT_EQ(terminal.Row(1, 0, 5), "     ");
  EXPECT_EQ(terminal.Row(2, 0, 23), "■ Returning To The BBS ");
  EXPECT_EQ(terminal.Cell(0, 0).fg.indexed.idx, AnsiIndex(12));
  EXPECT_EQ(terminal.Cell(3, 1).bg.indexed.idx, AnsiIndex(1));
  EXPECT_EQ(terminal.Cell(3, 2).bg.indexed.idx, 0) << "plain after the last coloured cell";
  // The shell's prompt comes under the picture.
  EXPECT_EQ(terminal.Cursor().row, 4);
  EXPECT_EQ(terminal.Cursor().col, 0);
  EXPECT_TRUE(terminal.CursorVisible());
}

// A picture that fills the terminal (the status line on its last rows) scrolls up by one
// row for the prompt, as the PC's screen did; on a small terminal it is the part shown.
TEST(ConsoleLastPicture, FullScreenScrollsByOneRow) {
  for (int rows : {25, 24}) {
    SizedConsole sized(rows, 80);
    ASSERT_TRUE(sized.Ready());
    MarkEveryCell(sized.console);
    sized.Draw(10, 0);
    sized.console.Close();
    SysopTerminal& terminal = sized.terminal;
    terminal.Settle();
    EXPECT_FALSE(terminal.AltScreen());
    // The status rows (X and Y), and above them the row before (W, or V where row W was
    // not shown).
    EXPECT_EQ(terminal.Row(rows - 3, 0, 3), "0XX") << rows << " rows";
    EXPECT_EQ(terminal.Row(rows - 2, 0, 3), "0YY") << rows << " rows";
    EXPECT_EQ(terminal.Row(rows - 4, 0, 3), rows == 25 ? "0WW" : "0VV") << rows << " rows";
    EXPECT_EQ(terminal.Row(rows - 1, 0, 3), "   ");
    EXPECT_EQ(terminal.Cursor().row, rows - 1);
  }
}

// The Linux virtual console has no alternate screen: the picture stays where the door drew
// it and the cursor goes under it.
TEST(ConsoleLastPicture, VirtualConsoleKeepsItInPlace) {
  SizedConsole sized(25, 80, "linux");
  ASSERT_TRUE(sized.Ready());
  SysopTerminal& terminal = sized.terminal;
  PutText(sized.console, 0, 0, "A", 0x07);
  PutText(sized.console, 5, 0, "F", 0x07);
  sized.console.SetCursor(1, 10);
  sized.console.Flush(true);
  std::string drawn = terminal.Settle();
  EXPECT_EQ(drawn.find("\x1b[?1049"), std::string::npos);
  sized.console.Close();
  terminal.Settle();
  EXPECT_EQ(terminal.Row(0, 0, 1), "A");
  EXPECT_EQ(terminal.Row(5, 0, 1), "F");
  EXPECT_EQ(terminal.Cursor().row, 6);
  EXPECT_EQ(terminal.Cursor().col, 0);
}

}  // namespace
