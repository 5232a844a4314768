// The caller's answers: one key from a set, "More?" and paging, and a filtered line.
//
// Owns: AskKey, AskMore, Pager and SendPagedLine, InputLine and its filters.
// Does not own: the key wait under them (doorkit/input), where the screen rows come from
// (caller_facts).
#pragma once

#include <string>

namespace tocsinet {

// Waits for one of keys (letters in either case) and answers it as keys has it; every other
// key, an arrow or function key among them, is dropped. Nothing is echoed. An empty set takes
// any one-byte key. "\r" in the set lets Enter answer.
char AskKey(const std::string& keys);

// Message 20 ("More Y/N ? "), then Y, N or Enter (messages 21 and 22); the prompt is taken
// off again with message 23. Answers false for N, true otherwise.
bool AskMore();

// Paging: a line at a time, with AskMore after every screenful but one row.
struct Pager {
  int rows = 0;        // the caller's screen rows; 0: CallerScreenRows() at the first line
  int linesShown = 0;  // since the last prompt
  bool stopped = false;
};
// Sends text and a line end, asking first when the screen is full. Answers false (and sends
// nothing more) once the caller has said N.
bool SendPagedLine(Pager& pager, const std::string& text);

// What InputLine takes.
constexpr int kInputAny = 0;
constexpr int kInputDigits = 1;  // 0 to 9 only
constexpr int kInputUpper = 2;   // letters upper-cased

// A prompted, edited line of at most maxLength characters (0 to 32767) in a field painted in
// the colours given (-1: the colours in use), as ReadLine edits it: BS or DEL erases, ESC
// empties the field, an arrow or function key is dropped whole, keys beyond the length are
// dropped, and control characters are never taken. Enter ends it; the colours are put back.
std::string InputLine(const std::string& prompt, int maxLength, int filter = kInputAny, int foreground = -1,
                      int background = -1);

}  // namespace tocsinet
