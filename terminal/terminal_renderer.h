// The PC's 80 x 25 text screen drawn on a terminal: the one renderer of every sysop console.
//
// Owns: what the terminal shows of the cells (so that a frame sends only the cells that
// changed, in runs), the fit of the screen to the terminal's size (a smaller terminal keeps
// the status rows on its last rows and shows as much of the screen above them as fits,
// following the cursor; a larger one shows the screen at its top left), the code page 437
// glyph of every byte, the PC's colours and blink, the hardware cursor, how often frames go
// out (a burst of changes is one frame), and the last picture left on a terminal's normal
// screen when the screen's owner goes away.
// Does not own: the terminal's modes (raw mode, the alternate screen, autowrap off: the
// owner of the descriptor sets them up before the first frame), the descriptor itself, or
// the cells (the caller keeps them and hands them to every call).
//
// Use:
//   ConsoleRenderer renderer(term is "linux");
//   renderer.ReadTerminalSize(fd);            // at the start and after SIGWINCH
//   renderer.Draw(fd, cells, row, column, false);  // after a change: drawn now or postponed
//   renderer.Draw(fd, cells, row, column, true);   // before waiting: whatever is pending
//   renderer.Invalidate();                    // the terminal was written over: paint it all
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tocsinet {

// The screen's last two rows are the door kit's status line: they stay on a small
// terminal's last rows whatever the cursor does.
constexpr int kConsoleStatusRows = 2;
// Frames closer together than this are merged into one.
constexpr long long kConsoleRedrawIntervalMs = 16;

// Writes all of bytes to a terminal (whose descriptor never blocks), waiting a little for a
// slow one unless mayWait is false; false when the terminal cannot take them (gone, or
// stuck).
bool WriteToTerminal(int fd, const std::string& bytes, bool mayWait = true);
// While *flag is non-zero (the program was asked to end: a signal's flag), a stuck terminal
// gets one short wait instead of a few, so the end never waits on it.
void HurryTerminalWritesWhile(const volatile std::sig_atomic_t* flag);
// How a slow terminal is waited for: wait answers once fd has room or ms have passed (a
// program with a loop of its own waits there, serving the rest meanwhile); null: poll.
void WaitForTerminalsWith(void (*wait)(int fd, int ms));

class ConsoleRenderer {
 public:
  // linuxConsole: the Linux virtual console, which shows bright colours as bold.
  explicit ConsoleRenderer(bool linuxConsole = false);

  // The terminal's size in rows and columns (80 x 25 until told). A new size repaints the
  // whole terminal at the next frame.
  void SetTerminalSize(int rows, int columns);
  // Asks the terminal behind fd for its size (TIOCGWINSZ); the size stays as it was when
  // the terminal does not say. Answers whether the size changed.
  bool ReadTerminalSize(int fd);
  int TerminalRows() const { return rows_; }
  int TerminalColumns() const { return columns_; }

  // Forgets what the terminal shows: the next frame clears it and paints every cell.
  void Invalidate();

  // The bytes that bring the terminal from what it shows to cells (kScreenBytes bytes of
  // character and attribute) and the cursor (a cursor off the screen is hidden); empty when
  // it shows them already. What they draw counts as shown from then on.
  std::string Frame(const uint8_t* cells, int cursorRow, int cursorColumn);

  enum class DrawResult {
    kUpToDate,   // the terminal shows the cells already: nothing sent
    kDrawn,      // a frame went out
    kPostponed,  // too soon after the last frame, or a stuck terminal still full: call again
    kFailed,     // the terminal took no frame; it gets a whole new one when it has room
  };
  // Sends Frame to fd. Unless force, not within kConsoleRedrawIntervalMs of the last frame.
  // madeFrame (when given) runs once a frame is made and before it goes out, when what it
  // draws already counts as shown (to keep a copy of the picture the terminal is about to
  // show, say). lead goes out in the same write, before the frame.
  DrawResult Draw(int fd, const uint8_t* cells, int cursorRow, int cursorColumn, bool force,
                  const std::function<void()>& madeFrame = {}, std::string_view lead = {});
  // A Draw was postponed and has not been made up yet.
  bool Pending() const { return pending_; }
  // The terminal took no frame and has had no room since: nothing is written to it, not
  // even a forced frame, until it has, so a frozen window never holds the door up. While it
  // AwaitsRoom the owner's loop watches the descriptor for room (POLLOUT) and says when it
  // came; the whole new picture goes a frame's interval later (RetryInMs), once the window
  // has had the time to take more than the first bytes it has room for.
  bool Stalled() const { return stalled_; }
  bool AwaitsRoom() const { return stalled_ && !roomSeen_; }
  void NoteTerminalHasRoom();
  // Milliseconds until a stalled terminal that has shown room gets its picture (0: now), or
  // -1 when none is due that way.
  long long RetryInMs() const;

  // Which of the screen's rows and columns the terminal shows now (after the last Frame):
  // terminal row r shows screen row ShownScreenRow(r), terminal column c of that row screen
  // column ShownScreenColumn(r, c).
  int ShownScreenRow(int terminalRow) const;
  int ShownScreenColumn(int terminalRow, int terminalColumn) const;

  // The picture as the terminal shows it now, as lines to leave on a terminal's normal
  // screen (each row's text with its colours, trailing blanks of the plain colour dropped,
  // blank rows at the end dropped, every line ended by CR LF, plain colours after it).
  std::string PictureLines(const uint8_t* cells) const;
  // The same appended to out.
  void AppendPictureLines(std::string& out, const uint8_t* cells) const;

 private:
  struct Shown {
    uint8_t character = ' ';
    uint8_t attribute = 7;
  };
  void FollowCursor(int cursorRow, int cursorColumn);
  int VisibleRows() const;
  int VisibleColumns() const;

  bool linuxConsole_;
  int rows_ = 25, columns_ = 80;
  // The screen row shown on the terminal's first row, and the first column shown of the
  // rows above the status rows and of the status rows, when the terminal is smaller.
  int top_ = 0, left_ = 0, statusLeft_ = 0;
  std::vector<Shown> shown_;  // per visible terminal cell, what it shows
  bool shownValid_ = false;
  int shownCursorRow_ = -1, shownCursorColumn_ = -1;  // terminal position, -1: hidden
  int currentAttribute_ = -1;                          // the terminal's SGR now, -1 unknown
  long long lastDrawMs_ = 0;
  bool stalled_ = false;
  bool roomSeen_ = false;  // a stalled terminal has shown room since its last frame failed
  long long roomSeenMs_ = 0;
  bool pending_ = false;
};

}  // namespace tocsinet
