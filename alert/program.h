// The alert program: from the drop file to the return to the BBS.
//
// Owns: the program's entry and flow. Does not own: the session (doorkit/).
#pragma once

// Runs the whole program; it ends through the kit's exit or the drop-file error exit.
[[noreturn]] void RunAlertProgram();
