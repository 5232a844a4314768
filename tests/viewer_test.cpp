// tocsinet-view end to end: the real binary's --dump against the emulator run in the test,
// its options and its errors, and the binary on a pseudo-terminal with what the terminal
// shows (decoded by libvterm) against the cells.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/emulator/emulator.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/cp437.h"
#include "tests/support/door_process.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_screen.h"

using namespace tocsinet;

namespace {

const std::string kViewer = TOCSINET_BINARY_DIR "/viewer/tocsinet-view";
const std::string kArt = TOCSINET_ART_DIR;

// Runs the viewer with its output and errors captured, standard input on /dev/null.
CapturedRun RunViewer(const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = kViewer;
  launch.args = args;
  return RunCapturingOutput(launch);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

size_t CodePoints(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

// One screen as the dump gives it.
struct DumpedScreen {
  std::vector<std::string> glyphRows;
  std::string cells;  // 4000 bytes, character then attribute
  int row = 0, column = 0;
};

int HexValue(char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; }

// Checks the dump's layout line by line and reads it back.
bool ParseDump(const std::vector<std::string>& lines, size_t first, DumpedScreen& screen) {
  if (lines.size() < first + 78) {
    ADD_FAILURE() << "the dump has " << lines.size() - first << " lines, not 78";
    return false;
  }
  screen.cells.assign(4000, '\0');
  for (int row = 0; row < 25; ++row) {
    const std::string& glyphs = lines[first + row];
    EXPECT_EQ(CodePoints(glyphs), 80u) << "glyph row " << row + 1;
    screen.glyphRows.push_back(glyphs);
    for (int part = 0; part < 2; ++part) {
      const std::string& hex = lines[first + 26 + part * 26 + row];
      if (hex.size() != 160 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        ADD_FAILURE() << "hex row " << row + 1 << " of part " << part << ": \"" << hex << "\"";
        return false;
      }
      for (int column = 0; column < 80; ++column) {
        screen.cells[(row * 80 + column) * 2 + part] =
            static_cast<char>(HexValue(hex[column * 2]) * 16 + HexValue(hex[column * 2 + 1]));
      }
    }
  }
  EXPECT_EQ(lines[first + 25], "");
  EXPECT_EQ(lines[first + 51], "");
  std::istringstream cursor(lines[first + 77]);
  std::string word;
  cursor >> word >> screen.row >> screen.column;
  EXPECT_EQ(word, "cursor");
  // The glyph rows say what the codes say.
  for (int row = 0; row < 25; ++row) {
    std::string want;
    for (int column = 0; column < 80; ++column) {
      want += Cp437ToUtf8(static_cast<uint8_t>(screen.cells[(row * 80 + column) * 2]));
    }
    EXPECT_EQ(screen.glyphRows[row], want) << "glyph row " << row + 1;
  }
  return true;
}

class ViewerTest : public KitTest {
 protected:
  // The same file through the emulator here, as the viewer is meant to draw it.
  std::string Expected(const std::string& bytes, bool avatar, int rows, int& row, int& column) {
    machine.ClearScreenCells(0x07);
    gKit = KitState{};
    gKit.avatarEnabled = avatar ? 1 : 0;
    gKit.lastTextRow = static_cast<int16_t>(rows);
    ResetEmulator();
    SetWindow(1, 1, 80, rows);
    LocalWrite(bytes);
    row = gKit.emulator.cursorRow;
    column = gKit.emulator.cursorColumn;
    return std::string(reinterpret_cast<const char*>(machine.screen), kScreenBytes);
  }
};

std::string CutAtEof(std::string bytes) {
  size_t at = bytes.find('\x1a');
  if (at != std::string::npos) bytes.resize(at);
  return bytes;
}

std::string BareLfToCrLf(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

TEST_F(ViewerTest, DumpShowsWhatTheEmulatorDrawsWithEachOption) {
  const std::string main = kArt + "/ans/proboard__BBS__TXTFILES__MAIN.ANS";
  const std::string avatarArt = kArt + "/avt/sbbs__src__doors__ny2008__win.avt";
  const std::string sauce = kArt + "/ans/enigma__art__general__ONELINER.ANS";
  const std::string bareLf = kArt + "/ans/enigma__art__general__WELCOME1.ANS";
  const std::string tall = kArt + "/ans/moebius__build__ans__6.5.ans";
  struct Case {
    std::vector<std::string> options;
    std::string file;
    std::string bytes;  // as the viewer should draw them
    bool avatar;
    int rows;
  } cases[] = {
      // CR LF line ends and no byte 26: drawn as stored, the AVATAR file's few bare LFs too
      // unless asked.
      {{}, main, ReadWholeFile(main), true, 23},
      {{}, avatarArt, ReadWholeFile(avatarArt), true, 23},
      {{"--crlf"}, avatarArt, BareLfToCrLf(ReadWholeFile(avatarArt)), true, 23},
      {{"--no-avatar"}, avatarArt, ReadWholeFile(avatarArt), false, 23},
      // LF line ends only and a SAUCE record: by default cut at the byte 26, LF as CR LF.
      {{}, sauce, BareLfToCrLf(CutAtEof(ReadWholeFile(sauce))), true, 23},
      {{"--sauce"}, sauce, BareLfToCrLf(CutAtEof(ReadWholeFile(sauce))), true, 23},
      {{"--no-sauce"}, sauce, BareLfToCrLf(ReadWholeFile(sauce)), true, 23},
      {{"--no-sauce", "--no-crlf"}, sauce, ReadWholeFile(sauce), true, 23},
      {{}, bareLf, BareLfToCrLf(CutAtEof(ReadWholeFile(bareLf))), true, 23},
      {{"--no-crlf"}, bareLf, CutAtEof(ReadWholeFile(bareLf)), true, 23},
      {{"--rows", "25"}, tall, BareLfToCrLf(CutAtEof(ReadWholeFile(tall))), true, 25},
      {{"--rows=12"}, main, ReadWholeFile(main), true, 12},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.file);
    CapturedRun run = RunViewer(args);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), 78u) << c.file;
    DumpedScreen screen;
    if (!ParseDump(lines, 0, screen)) continue;
    int row = 0, column = 0;
    EXPECT_TRUE(screen.cells == Expected(c.bytes, c.avatar, c.rows, row, column))
        << c.file << " with " << ::testing::PrintToString(c.options);
    EXPECT_EQ(screen.row, row) << c.file;
    EXPECT_EQ(screen.column, column) << c.file;
  }
  // The options change what is drawn: the SAUCE record's text only with --no-sauce; with
  // --no-avatar the ^V of each ^V^A is dropped and the ^A drawn as its glyph.
  EXPECT_EQ(RunViewer({"--dump", sauce}).out.find("SAUCE00"), std::string::npos);
  EXPECT_NE(RunViewer({"--dump", "--no-sauce", sauce}).out.find("SAUCE00"), std::string::npos);
  EXPECT_EQ(RunViewer({"--dump", avatarArt}).out.find(Cp437ToUtf8(0x01)), std::string::npos);
  EXPECT_NE(RunViewer({"--dump", "--no-avatar", avatarArt}).out.find(Cp437ToUtf8(0x01)),
            std::string::npos);
}

TEST_F(ViewerTest, SeveralFilesGiveOneFreshScreenEach) {
  const std::string first = kArt + "/ans/proboard__BBS__TXTFILES__MAIN.ANS";
  const std::string second = kArt + "/avt/proboard__BBS__TXTFILES__INTRO.AVT";
  CapturedRun run = RunViewer({"--dump", first, second});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 78u * 2 + 1);
  EXPECT_EQ(lines[78], "");
  DumpedScreen one, two;
  ASSERT_TRUE(ParseDump(lines, 0, one));
  ASSERT_TRUE(ParseDump(lines, 79, two));
  int row = 0, column = 0;
  EXPECT_TRUE(one.cells == Expected(ReadWholeFile(first), true, 23, row, column));
  EXPECT_TRUE(two.cells == Expected(ReadWholeFile(second), true, 23, row, column));
}

TEST_F(ViewerTest, BadCommandLinesAndFilesSayWhatIsWrong) {
  const std::string art = kArt + "/ans/proboard__BBS__TXTFILES__MAIN.ANS";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no file to show"},
      {{"--dump"}, "no file to show"},
      {{"--dump", "/no/such/file.ans"}, "/no/such/file.ans: No such file or directory"},
      {{"--dump", art, "/no/such/file.ans"}, "/no/such/file.ans"},
      {{"--dump", folder}, "not a regular file"},
      {{"--bogus", art}, "unknown option \"--bogus\""},
      {{"--dump", "--rows", "0", art}, "--rows takes a number from 1 to 25"},
      {{"--dump", "--rows", "26", art}, "--rows takes a number from 1 to 25"},
      {{"--dump", "--rows=x", art}, "--rows takes a number from 1 to 25"},
      {{"--dump", art, "--rows"}, "--rows needs a number"},
  };
  for (const Case& c : cases) {
    CapturedRun run = RunViewer(c.args);
    EXPECT_NE(run.status, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "stderr: " << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  // --version needs no file and no terminal.
  CapturedRun version = RunViewer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tocsinet-view 1.", 0), 0u) << version.out;
  // Without a terminal to draw on (and without --dump) the viewer says so.
  CapturedRun run = RunViewer({art});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("--dump"), std::string::npos) << run.err;
}

// --- On a terminal ---

// The viewer on a pseudo-terminal of 80 x 25 that is its controlling terminal, what it
// sends decoded by libvterm.
class ViewerOnTerminal {
 public:
  // settings: NAME=value over the viewer's plain environment.
  explicit ViewerOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& settings = {}) {
    if (!pty_.Open()) return;
    ProgramLaunch launch;
    launch.program = kViewer;
    launch.args = args;
    launch.environment = {"TERM=xterm-256color", "TOCSINET_SOUND=none"};
    launch.environment.insert(launch.environment.end(), settings.begin(), settings.end());
    launch.input = pty_.slave;
    launch.output = pty_.slave;
    launch.error = pty_.slave;
    launch.controllingTerminal = true;
    if (viewer_.Start(launch)) viewer_.Watch(pty_.master, &screen_);
  }
  bool Started() const { return viewer_.Started() && pty_.master >= 0; }

  // Reads what the viewer sends for up to ms milliseconds, or until done says so.
  bool ReadUntil(const std::function<bool()>& done, int ms) { return viewer_.PumpUntil(done, ms / 1000.0); }

  VTermScreenCell Cell(int row, int column) const { return screen_.Cell(row, column); }
  std::string Row(int row) const { return screen_.Row(row); }
  VTermPos Cursor() const { return screen_.Cursor(); }
  void Type(const std::string& keys) {
    ssize_t ignored = write(pty_.master, keys.data(), keys.size());
    (void)ignored;
  }
  // The viewer's exit status, once it has ended within ms milliseconds (-1 otherwise).
  int WaitForExit(int ms) {
    if (!viewer_.WaitForEnd(ms / 1000.0) || !WIFEXITED(viewer_.Status())) return -1;
    return WEXITSTATUS(viewer_.Status());
  }

 private:
  // In this order, so the viewer is ended before its terminal goes.
  Pty pty_;
  TerminalScreen screen_{25, 80, true};
  ProgramRun viewer_;
};

TEST_F(ViewerTest, TheTerminalShowsTheCellsUntilAKey) {
  const std::string first = kArt + "/ans/proboard__BBS__TXTFILES__LOGOFF.ANS";
  const std::string second = kArt + "/avt/sbbs__src__doors__ny2008__intro.avt";
  std::vector<DumpedScreen> screens(2);
  for (int i = 0; i < 2; ++i) {
    CapturedRun dump = RunViewer({"--dump", i == 0 ? first : second});
    ASSERT_EQ(dump.status, 0) << dump.err;
    ASSERT_TRUE(ParseDump(Lines(dump.out), 0, screens[i]));
  }
  ViewerOnTerminal terminal({first, second});
  ASSERT_TRUE(terminal.Started());
  for (int i = 0; i < 2; ++i) {
    const DumpedScreen& want = screens[i];
    auto shown = [&] {
      for (int row = 0; row < 25; ++row) {
        if (terminal.Row(row) != want.glyphRows[row]) return false;
      }
      return true;
    };
    EXPECT_TRUE(terminal.ReadUntil(shown, 10000)) << "screen " << i;
    for (int row = 0; row < 25; ++row) EXPECT_EQ(terminal.Row(row), want.glyphRows[row]) << "row " << row + 1;
    // Colours and blink, cell by cell.
    int wrong = 0;
    for (int row = 0; row < 25 && wrong < 5; ++row) {
      for (int column = 0; column < 80 && wrong < 5; ++column) {
        const uint8_t attribute = static_cast<uint8_t>(want.cells[(row * 80 + column) * 2 + 1]);
        VTermScreenCell cell = terminal.Cell(row, column);
        const bool same = VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
                          cell.fg.indexed.idx == AnsiIndex(attribute & 0x0F) &&
                          cell.bg.indexed.idx == AnsiIndex((attribute >> 4) & 0x07) &&
                          (cell.attrs.blink != 0) == ((attribute & 0x80) != 0);
        if (!same) {
          ++wrong;
          ADD_FAILURE() << "screen " << i << " cell " << row + 1 << "," << column + 1
                        << " does not show attribute " << int(attribute);
        }
      }
    }
    EXPECT_TRUE(terminal.ReadUntil(
        [&] {
          VTermPos at = terminal.Cursor();
          return at.row == want.row - 1 && at.col == want.column - 1;
        },
        2000))
        << "cursor of screen " << i;
    terminal.Type("q");
  }
  EXPECT_EQ(terminal.WaitForExit(10000), 0);
}

// The viewer is the sysop's own program: a door's settings for its console and its line
// (a door run from this shell may have left them set) change nothing of where it draws.
TEST_F(ViewerTest, ADoorsSettingsNeverTakeItsTerminal) {
  const std::string file = kArt + "/ans/proboard__BBS__TXTFILES__LOGOFF.ANS";
  CapturedRun dump = RunViewer({"--dump", file});
  ASSERT_EQ(dump.status, 0) << dump.err;
  DumpedScreen want;
  ASSERT_TRUE(ParseDump(Lines(dump.out), 0, want));
  for (const char* setting : {"TOCSINET_CONSOLE=none", "TOCSINET_CONSOLE=/dev/null"}) {
    ViewerOnTerminal terminal({file}, {setting, "TOCSINET_LINE=stdio"});
    ASSERT_TRUE(terminal.Started());
    auto shown = [&] {
      for (int row = 0; row < 25; ++row) {
        if (terminal.Row(row) != want.glyphRows[row]) return false;
      }
      return true;
    };
    EXPECT_TRUE(terminal.ReadUntil(shown, 10000)) << setting;
    terminal.Type("q");
    EXPECT_EQ(terminal.WaitForExit(10000), 0) << setting;
  }
}

}  // namespace
