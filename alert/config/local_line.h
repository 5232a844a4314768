// A prompted, fielded line typed at the local keyboard only.
//
// Owns: the configuration program's line input, which paints and echoes to both screens
// like the kit's ReadLine but takes its keys from the sysop's keyboard alone, because the
// answer becomes a command line that the door runs.
// Does not own: the kit's line input (doorkit/input) or the hot keys it keeps polling.
#pragma once

#include <cstdint>
#include <string>

// As ReadLine: the prompt in the current colour, an input field of maxLength blanks in the
// given colours, the typed characters echoed, BS (or DEL) and ESC edit, Enter ends and
// restores the colour. The caller's bytes are read and thrown away so that none reaches the answer.
// LF and byte 26 are not taken either: each would cut the line when the file is read back.
// question, the line above the prompt, is asked again with the prompt and what has been
// typed so far once a sysop's chat or shell in the middle of the line is over: both screens
// were written over meanwhile.
void ReadLocalLine(const std::string& question, const std::string& prompt, std::string& result, int foreground,
                   int background, int16_t maxLength);
