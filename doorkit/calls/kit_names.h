// Names for the kit's two tables, and the texts of the door calls that a door may change.
//
// Owns: KitSetting and KitMessage (the indexes of KitSettings and KitMessages, with their
// defaults as FillDoorKitTables writes them), DoorTexts and gDoorTexts.
// Does not own: the tables themselves (doorkit/state) or what reads each entry.
#pragma once

#include <string>

namespace tocsinet {

// KitSettings[index]; defaults in brackets.
enum KitSetting : int {
  kSettingHangUpTicks = 1,         // [55] DTR held low this many clock ticks to hang up
  kSettingReservedPause = 2,       // [15] not read
  kSettingIdleSeconds = 3,         // [999] idle time-out in kit seconds; warned 30 before
  kSettingCarrierLostTicks = 4,    // [18] wait after the carrier-lost notice
  kSettingReservedWait = 5,        // [72] not read
  kSettingLastTextRow = 6,         // [23] last row of the caller's text on the local screen
  kSettingCarrierWatch = 7,        // [1] 1: every key wait watches the carrier
  kSettingStatusColour = 8,        // [27] status line attribute, foreground + 16 x background
  kSettingShowMinutes = 9,         // [1] 1: the status line shows the minutes left; 0 also
                                   //     turns the sysop's time keys off
  kSettingReserved10 = 10,         // [0] not read
  kSettingShellCursorRow = 11,     // [5] local cursor row before the sysop's shell
  kSettingExitKeys = 12,           // [1] 1: Alt-X and Alt-R end the session
  kSettingLowTimeWarning = 13,     // [120] kit seconds left at which message 29 warns; 0 off
  kSettingTimeKeys = 14,           // [1] 1: Alt-minus and Alt-equals take or give a minute
  kSettingChatOrShellRan = 15,     // [0] set to 1 by the chat and the shell
  kSettingChatRunning = 16,        // [0] 1 while the chat runs
  kSettingStatusLine = 17,         // [1] non-zero: the status line is drawn
  kSettingConnectionColumn = 18,   // [42] column of the status line's connection field
  kSettingAvatarCodes = 19,        // [1] non-zero: the local screen reads AVATAR codes
  kSettingReleaseTimeSlice = 20,   // [1] 1: the waits give the processor away
};

// KitMessages[index]; CR LF, FF and BS are the control characters.
enum KitMessage : int {
  kMessageChatEntered = 1,     // FF CR LF CR LF "Sysop Chat Mode Entered..."
  kMessageChatHowToEnd = 2,    // 254 " ESC to End Chat Mode" CR LF (local screen)
  kMessageChatGreeting = 3,    // CR LF "I'm the SysOp, I've come to have a chat..." CR LF
  kMessageChatSysopSide = 4,   // empty: sent as the sysop's side begins to type
  kMessageChatCallerSide = 5,  // empty: sent as the caller's side begins to type
  kMessageChatEnded = 6,       // CR LF CR LF "Sysop Chat Mode Ended." CR LF
  kMessageIdleWarning = 7,     // the warning 30 kit seconds before the idle end
  kMessageIdleEnd = 8,         // CR LF "**** User inactivity timeout, Hanging Up..."
  kMessageError = 9,           // "ERROR: "
  kMessageStopOrPause = 10,    // FF "Press S to Stop or P to Pause" CR LF: SendFileWithKeys
  kMessagePauseOnly = 11,      // FF "Press P to Pause" CR LF
  kMessagePauseKey = 12,       // "P": pauses a file being sent
  kMessageStopKey = 13,        // "S": stops a file being sent
  kMessageHangingUp = 14,      // " Hanging Up..." (status line)
  kMessageCarrierLost = 15,    // "No Carrier, Communication Lost." (status line)
  kMessageFileNotFound = 16,   // CR LF CR LF "Data file not found." CR LF: SendFileWithKeys
  kMessageReturning = 17,      // "  Returning to BBS..." (status line)
  kMessageExceeded = 18,       // "Exceeded  " (status line's time field)
  kMessageTimeLimit = 19,      // the time-limit end's text to the caller
  kMessageMore = 20,           // "More Y/N ? ": AskMore
  kMessageYesKey = 21,         // "Y"
  kMessageNoKey = 22,          // "N"
  kMessageMoreErase = 23,      // twelve BS: takes the cursor back over the More prompt
  kMessageBanner = 24,         // the status line's 80-column banner
  kMessagePaused = 25,         // " Paused   " (time field when KitSettings[9] is not 1)
  kMessageShellNotice = 26,    // CR LF "The Sysop has shelled to DOS..."
  kMessageShellLocal = 27,     // the local screen's shell heading
  kMessageShellBack = 28,      // CR LF "The Sysop has Returned from DOS, Thanks for Waiting!"
  kMessageLowTime = 29,        // the low-time warning
  kMessageCallerName = 30,     // the status line's name (from the drop file)
  kMessageCallerLocation = 31,
  kMessageConnection = 32,
  kMessagePort = 33,
  kMessageDisplayMode = 34,
  kMessageMinutesLeft = 35,
  kMessageLocalMode = 36,      // "Local Mode" (status line in a local session)
  kMessageMinutesSuffix = 37,  // " min. "
};

// The texts of the door calls that the kit's tables do not hold; a door may change any of
// them at any time. Defaults as shown.
struct DoorTexts {
  std::string pageStart = "\r\nPaging the Sysop";          // PageSysop, then a dot a second
  std::string pageNotAvailable = "\r\nThe Sysop is not available right now.\r\n";
  std::string pageNoAnswer = "\r\nThe Sysop did not answer; try again later.\r\n";
  std::string lightbarPlainPrompt = "Your choice: ";        // ShowLightbarMenu in plain text
};

extern DoorTexts gDoorTexts;

// Names for the texts of DoorTexts, for the door's calls that read and change them.
enum DoorText : int {
  kDoorTextPageStart = 0,
  kDoorTextPageNotAvailable = 1,
  kDoorTextPageNoAnswer = 2,
  kDoorTextLightbarPrompt = 3,
};

// Changes one of the door calls' texts, at any time; a name the kit has no text for
// changes nothing.
void SetDoorText(DoorText which, const std::string& text);
// The text as it is now; empty for a name the kit has no text for.
std::string ReadDoorText(DoorText which);

}  // namespace tocsinet
