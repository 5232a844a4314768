// The door kit: one header for a door that links it.
//
// A caller session in a few calls (tocsinet/door.h): the host machine made from the command
// line, the drop file read, the tables filled, the session started. Then:
//
//   SendText, SendLine        text to the caller and to the sysop's local screen at once;
//                             every send runs the time check (status line, time limit)
//   SetColour, ClearScreen,   colours and the cleared screen, as the caller's display mode
//   SetCursor, LocalWrite     needs them (plain, ANSI, AVATAR); LocalWrite: the sysop only
//   GetKey, WaitForKey,       keys from the caller and the sysop's keyboard; every wait
//   KeyWaiting               watches the carrier and the idle time and serves the Alt keys
//                             (C chat, J shell, H hang up, X exit, minus/equals time)
//   ReadLine                  a prompted, edited line in a coloured field
//   TimeCheck, StatusNotice   the status line's time field; a notice on the status line
//   SysopChat, SysopShell     what Alt-C and Alt-J run, for a door that offers them itself
//   DoorExit                  the end: colours reset, "Returning to BBS...", the line
//                             closed, exit status 0; the other ends (HangUp, CarrierLostEnd,
//                             TimeLimitEnd, InactivityEnd) are the kit's own. Every end then
//                             runs the door's exit hooks and ends as exit() does (C streams
//                             flushed, static destructors run)
//   AddDoorExitHook           a function every end runs, last registered first, told the
//                             DoorEndReason; bounded with the process's end to 3 seconds
//   SetDoorExitStatus,        the exit status of every end, or of this one (0 unless set)
//   DoorExitWithStatus
//   FEXIST                    whether a file exists (DOS wildcards)
//   TheMachine().WriteLog     one line in the sysop's log (never what the caller typed)
//   DescribeCaller            the caller as the door knows them: the status line's name, a
//                             log line and the sysop's room follow
//
// The door author's calls (doorkit/calls), built on the ones above:
//
//   ReadCallerFacts           name, alias, location, level, user number, node, screen rows,
//                             sysop and BBS names, display mode; ReadMinutesLeft,
//                             AdjustMinutes
//   SendColourText/Line       "{bright yellow on blue}Hi" in every display mode
//   SendRepeated, MoveCaller  a character n times (AVATAR ^Y), the caller's cursor
//   AskKey, AskMore,          one key from a set; "More Y/N ?"; lines paged by the caller's
//   SendPagedLine             screen rows
//   InputLine                 a line of a plain length, digits only or upper case
//   SendFileWithKeys,         a file with the stop and pause keys; an art menu a key of the
//   ShowHotKeyMenu,           set cuts short; a lightbar
//   ShowLightbarMenu
//   PageSysop, SetPagingHours the sysop paged within the door's hours;
//   SetChatHooks,             the door's code before and after the chat and the shell
//   SetShellHooks
//   KitSetting, KitMessage    names for the tables' indexes
//   SetDoorText, ReadDoorText the calls' own texts, by their DoorText names
//   ReadDisplayMode           kDisplayPlain, kDisplayAnsi or kDisplayAvatar, as the session
//                             has it
//   ReadSharedFile,           a file the door's nodes share, read or added to under a lock:
//   AppendSharedFile,         never through a link, never a FIFO or a device, no more read
//   PlainCharacters           than asked; a caller's text without its control bytes
//
// The kit's state stays inside the kit: a door reads and changes it through these calls only.
//
// The records a door makes or is handed by value are part of the kit's binary interface, as
// they stand in this version: KitMessages (38 texts) and KitSettings (21 numbers), the
// DoorIdentity with its DoorSetting list, CallerFacts, LightbarItem and LightbarColours,
// Pager, and the enumerations DoorEndReason, DoorText, KitSetting, KitMessage and
// SharedFileResult. None of them changes its layout under this version: a record only grows
// under a new version of the library, with new calls that take the grown record beside the
// old calls, which keep the old one.
//
// Every name here is in namespace tocsinet (tocsinet::SendLine), so that a door's own
// functions of the same names neither clash with the kit's nor take their place inside it.
#pragma once

#include "doorkit/calls/door_calls.h"
#include "doorkit/chat/chat.h"
#include "doorkit/dropfile/dropfile.h"
#include "doorkit/exit/exit.h"
#include "doorkit/input/input.h"
#include "doorkit/input/line_input.h"
#include "doorkit/output/output.h"
#include "doorkit/startup/banner_labels.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "doorkit/timing/timing.h"
#include "lowlevel/console/console.h"
#include "lowlevel/fexist/fexist.h"
#include "lowlevel/multitasker/multitasker.h"
#include "platform/dosfiles.h"
#include "platform/machine.h"
#include "door.h"
