// The door's exit and the end sequences, and the small sends they share.
//
// Owns: SendNewLines, EraseChars, SendNoCheck, BeepCaller, StatusNotice, HangUp,
// CarrierLostEnd, TimeLimitEnd, InactivityEnd, DoorExit and EndOnInternalError.
#pragma once

#include <cstdint>
#include <string>

#include "doorkit/exit/exit_hooks.h"

namespace tocsinet {

void SendNewLines(int16_t n);
void EraseChars(int16_t n);
void SendNoCheck(const std::string& text);
void BeepCaller();
void StatusNotice(const std::string& text);
void HangUp();
[[noreturn]] void CarrierLostEnd();
[[noreturn]] void TimeLimitEnd();
[[noreturn]] void InactivityEnd();
// The door's end: the exit's steps, the door's exit hooks, then the program ends as exit()
// ends it (C streams flushed, static destructors run), with status 0 unless the door set
// another (SetDoorExitStatus, or DoorExitWithStatus).
[[noreturn]] void DoorExit();
[[noreturn]] void DoorExitWithStatus(int status);
// The end when something the program cannot handle went wrong inside it (memory gone, say):
// the log says what, and the call ends through the door's exit like any other.
[[noreturn]] void EndOnInternalError(const std::string& what);
// Names why the call ends, for the log, unless an earlier end has named it already.
void NoteEndReason(const std::string& reason);

}  // namespace tocsinet
