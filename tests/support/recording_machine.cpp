// Owns: the history-keeping test machine.
#include "tests/support/recording_machine.h"

#include <cstring>

using namespace tocsinet;

// Keeps what passes through the test machine so that a test can ask about it afterwards.
// ScreenChanged, Interrupt and SerialSendString record or report as the kit runs, and RowHistory,
// EverShowed and CallsOf search those records. ForgetHistory empties them and keeps the present
// screen as the baseline that RowHistory starts from. A call that leaves the cells as they were in
// the last snapshot adds none.
void RecordingMachine::ScreenChanged() {
  Screen now;
  std::memcpy(now.data(), screen, kScreenBytes);
  if (screens.empty() || screens.back() != now) screens.push_back(now);
}

void RecordingMachine::Interrupt(uint8_t number, Registers& regs) {
  // Copied before the base class runs, because the call may change regs and the log is to hold
  // what was passed in.
  interruptCalls.push_back({number, regs});
  TestMachine::Interrupt(number, regs);
}

void RecordingMachine::SerialSendString(const std::string& bytes) {
  if (onSend) onSend(bytes);
  TestMachine::SerialSendString(bytes);
}

void RecordingMachine::ForgetHistory() {
  screens.clear();
  interruptCalls.clear();
  std::memcpy(baseline_.data(), screen, kScreenBytes);
}

namespace {

std::string TrimmedRow(const RecordingMachine::Screen& shown, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    // Rows and columns count from 1 and a cell takes two bytes, character first: row 2, column 1
    // is byte 160.
    text += static_cast<char>(shown[((row - 1) * kScreenColumns + column - 1) * 2]);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> RecordingMachine::RowHistory(int row) const {
  std::vector<std::string> texts;
  // The row as it stood when the history was last forgotten is where the history starts.
  std::string last = TrimmedRow(baseline_, row);
  for (const Screen& shown : screens) {
    std::string text = TrimmedRow(shown, row);
    if (text == last) continue;
    // A blank row is remembered though not listed, so a text that is shown, cleared and shown
    // again appears twice.
    last = text;
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

bool RecordingMachine::EverShowed(int row, int column, const std::string& text,
                                  uint8_t attribute) const {
  for (const Screen& shown : screens) {
    bool all = true;
    for (std::size_t i = 0; i < text.size() && all; ++i) {
      int cell = (row - 1) * kScreenColumns + column - 1 + static_cast<int>(i);
      // The bound check comes first, so a text running past the last cell fails without reading
      // outside the snapshot. A text longer than its row goes on into the next one.
      all = cell < kScreenColumns * kScreenRows &&
            shown[cell * 2] == static_cast<uint8_t>(text[i]) && shown[cell * 2 + 1] == attribute;
    }
    if (all) return true;
  }
  return false;
}

std::vector<Registers> RecordingMachine::CallsOf(uint8_t number, uint8_t ah) const {
  std::vector<Registers> calls;
  for (const InterruptCall& call : interruptCalls) {
    if (call.number == number && call.in.Ah() == ah) calls.push_back(call.in);
  }
  return calls;
}

std::string CentredRow(const std::string& text) {
  // Ten characters give column 35, hence 34 blanks in front; a text of 78 or more gets none.
  const int column = (80 - static_cast<int>(text.size())) / 2;
  std::string row(static_cast<std::size_t>(column > 1 ? column - 1 : 0), ' ');
  row += text;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}
