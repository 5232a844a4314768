// The caller's keys as keys, not bytes.
//
// Owns: reading one key from the caller's line: a byte as it is, or the escape sequence an
// arrow or function key sends (ESC [ A, ESC O P, ESC [ 1 5 ~, ...) taken whole and given as
// one extended key, NUL and the PC scan code of that key (0 for a sequence with no PC key),
// as the sysop's keyboard gives it.
// Does not own: the waits (doorkit/input/input.cpp) or what each reader does with the key.
//
// Which bytes make one key: a terminal writes a key's whole sequence at once, while a person
// typing ESC and then '[' leaves a gap, and by then the door has read the ESC. So an ESC is
// the start of a sequence only when the byte after it has already reached the door (the
// line has it to read without waiting) and is '[' (CSI) or 'O' (SS3); the sequence then
// takes each following byte the line already has, up to its final byte: for CSI, parameter
// and intermediate bytes (32 to 63) and then one final byte (64 to 126), with the Linux
// console's ESC [ [ A to ESC [ [ E taking one letter more; for SS3, one final byte. Nothing
// is waited for: an ESC with nothing behind it yet, or with another byte behind it, is a
// lone ESC and keeps its meaning, and that byte is the next key. A byte that cannot belong
// to the sequence (a CR, a control code, a byte of 128 or above) ends it and is left for the
// next read, so Enter is never lost; the part before it is dropped. So is a sequence cut
// short (the rest not yet arrived) as far as it came, and a longer one than
// kLongestCallerSequence bytes up to that bound: the bytes after either come as typed.
#pragma once

#include <string>

namespace tocsinet {

// The longest escape sequence taken as one key; a caller's endless parameters stop here.
constexpr int kLongestCallerSequence = 32;

// One key from the caller when a byte is waiting, else empty: one byte, or NUL and a scan
// code for an escape sequence.
std::string ReadCallerKey();

// A caller's DEL (127, what most of today's terminals send for Backspace) or BS: either
// erases in the line input and the chat.
inline bool IsEraseKey(char c) { return c == 8 || c == 127; }

}  // namespace tocsinet
