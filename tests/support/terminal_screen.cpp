// Owns: the tests' terminal emulator.
#include "tests/support/terminal_screen.h"

// Covers code points up to U+FFFF in one to three bytes. U+2588 becomes E2 96 88: the top four
// bits go into the lead byte and six into each byte after it.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps those
// two bits. Bit 3, the bright one, passes through: 9 gives 8 + 4 = 12.
int AnsiIndex(int pcColour) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pcColour & 8) + kAnsi[pcColour & 7];
}

TerminalScreen::TerminalScreen(int rows, int columns, bool altScreen) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  if (altScreen) vterm_screen_enable_altscreen(screen_, 1);
  callbacks_.settermprop = &TerminalScreen::OnProperty;
  // libvterm keeps the pointer to callbacks_ rather than a copy, so the struct has to be a member
  // that lives as long as vt_. Setting it before the reset lets the reset's own property changes
  // reach OnProperty.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
}

// Frees the screen and the state as well, since both belong to vt_.
TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

void TerminalScreen::Feed(const char* bytes, std::size_t count) {
  std::string input = partial_ + std::string(bytes, count);
  partial_.clear();
  // Hold back a last sequence whose lead byte promises more bytes than have come.
  std::size_t lead = input.size();
  // Three bytes back is enough, as a cut-off sequence has at most three of its four. With E2 96 at
  // the end, 96 is skipped and E2 promises 3 bytes where 2 have come, so both are held; once 88
  // follows, nothing is.
  for (std::size_t back = 1; back <= 3 && back <= input.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(input[input.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) lead = input.size() - back;
    break;
  }
  partial_ = input.substr(lead);
  vterm_input_write(vt_, input.data(), lead);
}

VTermScreenCell TerminalScreen::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

std::string TerminalScreen::Glyph(int row, int column) const {
  VTermScreenCell cell = Cell(row, column);
  std::string out;
  // A cell holds a base character and its combining marks, ended by a zero unless the array is
  // full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(out, cell.chars[i]);
  return out.empty() ? " " : out;
}

// from and count are in cells, not bytes: one glyph may add several bytes to the result.
std::string TerminalScreen::Row(int row, int from, int count) const {
  int end = count < 0 ? columns_ : from + count;
  std::string out;
  for (int column = from; column < end; ++column) out += Glyph(row, column);
  return out;
}

std::string TerminalScreen::TrimmedRow(int row) const {
  std::string out = Row(row);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> TerminalScreen::Rows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(TrimmedRow(row));
  return rows;
}

VTermPos TerminalScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

// Static because libvterm calls it as a plain C function; user is the this pointer given in the
// constructor.
int TerminalScreen::OnProperty(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
  return 1;
}

bool EverShown(const std::string& bytes, int rows, int columns, bool altScreen,
               const std::function<bool(const TerminalScreen&)>& shown) {
  TerminalScreen screen(rows, columns, altScreen);
  // shown() is asked after each byte, never before the first, so empty input answers false. A byte
  // inside a UTF-8 sequence changes nothing yet, because Feed holds it back.
  for (char byte : bytes) {
    screen.Feed(&byte, 1);
    if (shown(screen)) return true;
  }
  return false;
}
