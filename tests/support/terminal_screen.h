// A terminal's screen as the tests read it: libvterm fed with what a program sends.
//
// Owns: the emulator, the glyphs, cells and cursor it shows, and the terminal properties a
// program sets (cursor shown, alternate screen). Does not own: where the bytes come from
// (the tests read them from a pseudo-terminal or a socket).
#pragma once

#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Appends one Unicode code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t c);

// The palette index a terminal shows for a PC colour (0-15).
int AnsiIndex(int pcColour);

// The sysop's window of the end-to-end tests: an xterm (it keeps an alternate screen) taller
// than the PC's screen, so that the door's last picture, drawn again on the normal screen
// when the door ends, stands on the rows where the door drew it.
constexpr int kSysopWindowRows = 30;

class TerminalScreen {
 public:
  // altScreen: whether the terminal keeps an alternate screen, as xterm does; without one a
  // program's switch to it is ignored and everything stays on the one screen.
  explicit TerminalScreen(int rows = 25, int columns = 80, bool altScreen = false);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // The window is resized (what it shows is kept where it fits).
  void Resize(int rows, int columns);

  void Feed(const char* bytes, std::size_t count);
  void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }

  VTermScreenCell Cell(int row, int column) const;
  // The glyph of a cell as UTF-8; a blank for an empty cell.
  std::string Glyph(int row, int column) const;
  // Glyphs from a column on, count of them (the rest of the row when count < 0).
  std::string Row(int row, int from = 0, int count = -1) const;
  // The whole row without trailing blanks.
  std::string TrimmedRow(int row) const;
  // Every row, trimmed.
  std::vector<std::string> Rows() const;
  VTermPos Cursor() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }

 private:
  static int OnProperty(VTermProp prop, VTermValue* value, void* user);

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  // The start of a UTF-8 sequence that a read cut off, held until the rest arrives: this
  // libvterm decodes each write on its own and would show the halves as two U+FFFD.
  std::string partial_;
};

// Replays what a program sent on a fresh screen a byte at a time and answers whether shown()
// held after one of them: a picture that stood for a moment only (a notice the next frame
// replaced at once), which the reads of a running test may have taken in together with the
// next picture.
bool EverShown(const std::string& bytes, int rows, int columns, bool altScreen,
               const std::function<bool(const TerminalScreen&)>& shown);
