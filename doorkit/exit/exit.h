// The door's exit and the end sequences, and the small sends they share.
//
// Owns: SendNewLines, EraseChars, SendNoCheck, BeepCaller, StatusNotice, HangUp,
// CarrierLostEnd, TimeLimitEnd, InactivityEnd and DoorExit.
#pragma once

#include <cstdint>
#include <string>

void SendNewLines(int16_t n);
void EraseChars(int16_t n);
void SendNoCheck(const std::string& text);
void BeepCaller();
void StatusNotice(const std::string& text);
void HangUp();
[[noreturn]] void CarrierLostEnd();
[[noreturn]] void TimeLimitEnd();
[[noreturn]] void InactivityEnd();
[[noreturn]] void DoorExit();
// Names why the call ends, for the log, unless an earlier end has named it already.
void NoteEndReason(const std::string& reason);
