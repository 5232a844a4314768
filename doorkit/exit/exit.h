// The door's exit and the end sequences, and the small sends they share.
//
// Owns: SendNewLines, EraseChars, SendNoCheck, BeepCaller, StatusNotice, HangUp,
// CarrierLostEnd, TimeLimitEnd, InactivityEnd, DoorExit and EndOnInternalError.
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"
#include "doorkit/exit/exit_hooks.h"

namespace tocsinet {

// Names why the call ends, for the log, unless an earlier end has named it already.
void NoteEndReason(const std::string& reason);

}  // namespace tocsinet
