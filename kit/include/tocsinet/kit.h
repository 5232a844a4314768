// The door kit: one header for a door that links it.
//
// A caller session in a few calls: the host machine made from the command line, the drop
// file read, the tables filled, the session started. Then:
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
//   FindFile                  whether a file exists (DOS wildcards)
//   WriteLog                  one line in the sysop's log (never what the caller typed)
//   DescribeCaller            the caller as the door knows them: the status line's name, a
//                             log line and the sysop's room follow
//
// The door author's calls, built on the ones above:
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
//   OpenTextFile, ReadTextLine the door's own files: text a line or a byte at a time,
//   WriteWholeFile, ...       sizes, first bytes, whole writes, deletes
//   ReadLocalLine,            a line or a key from the sysop's keyboard alone
//   TakeSysopKey
//   PlayTone, RunCommandLine, the sysop's machine: the speaker, a command line run with
//   ShowOwnDoorState, ...     its environment, the room's word for the door's own state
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

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "tocsinet/kit.h needs C++20: compile the door with -std=c++20 (or later)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tocsinet {

// --- The start: the door's names, the command line, the drop file, the tables, the session ---

// Indexed 1 to 20 and 1 to 37; entry 0 is unused so that indexes read as documented.
using KitSettings = std::array<int16_t, 21>;
using KitMessages = std::array<std::string, 38>;

// A setting a door reads itself (from the environment), for its --help beside the kit's.
struct DoorSetting {
  std::string name;   // e.g. "ONELINERS_WALL"
  std::string about;  // what it is, one line (a line end in it starts an indented next line)
};

// A door's names, for --version, --help, the status line's banner and the log.
struct DoorIdentity {
  std::string program;  // the command's name, as in "Usage: PROGRAM [-D PATH] ..."
  std::string title;    // the banner's first words on the sysop's status line
  std::string version;
  std::string about;    // --help's description: a few lines, each ending in a line end
  std::string build;    // --version's second line (a commit, a date); blank: no such line
  std::vector<DoorSetting> settings;  // --help lists these before the kit's own settings
  std::string manual;   // --help's "See ...": the door's manual page, e.g. "oneliners(1)"; blank: none
};

// Reads the door's command line as BBSes and sysops give it (`PROGRAM [-D PATH] [-N NODE]
// [PATH]`) and installs the host machine: the caller's line, the sysop's console, the clock,
// the speaker, the log and the sysop's room, each as its TOCSINET_* setting says. --help and
// --version print their text and end the process with status 0; any other option beginning
// with '-' prints the usage on standard error and ends it with status 2. After it, the kit's
// operations reach the real machine, and ReadDropFile reads the drop file the BBS named.
void InstallHostMachine(int argc, char** argv, const DoorIdentity& door);

// Reads the drop file the command line names and returns; or ends the program through the
// error exit when the file is missing, of no known type, too short for its layout, or holds
// a number its layout cannot take.
void ReadDropFile();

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

// The kit's tables as a door starts with them: every text the kit shows the caller and the
// sysop (chat, shell, the warnings and ends, the status line's banner with the door's title
// and the sysop's keys), the settings (status-line colours, the idle time-out, the time
// warnings, the hot keys), and the session's six fields (messages 30 to 35: name, location,
// speed, port, display mode, minutes left) from the drop file; the name is the one the caller
// goes by on the board where the drop file gives one (ShownCallerName). Call it after
// ReadDropFile; a door may change any entry before StartDoorSession.
void FillDoorKitTables(KitMessages& messages, KitSettings& settings, const DoorIdentity& door);

// Hands the session to the machine (the machine decides whether it is local: on a Linux host
// only when the sysop asks for it, never from a drop file that says local alone; the console
// opened, the caller's line chosen), writes the log's first line (the caller as messages 30
// and 31 name them, the drop file, the line) and what the sysop should change about the drop
// file, writes the caller's terminal mode and the multitasker into the
// banner (message 24) and starts the kit: the line opened, the clock started, the status line drawn on the sysop's
// console and both screens cleared. From here on the time limit, the carrier, the idle watch
// and the sysop's Alt keys work whenever the door sends or waits, and the sysop's room shows
// the caller.
void StartDoorSession(KitMessages& messages, const KitSettings& settings);

// --- The caller ---

// The name the status line, the log and the room give the caller until the door says
// otherwise: the name the caller goes by on the board where the drop file gives one (DOOR.SYS
// line 36, DOOR32.SYS line 7, CHAIN.TXT line 2: what boards show their callers by, and what a
// board's own DORINFO1.DEF holds when it allows aliases), else the drop file's caller name.
std::string ShownCallerName();
// Names the caller as the door shows and knows them (from a file of the board's own, say),
// once the session has started: the status line's name field shows name from now on
// (redrawn at once), the log gets a line "caller: ..." with the drop file's name beside it
// where they differ, and the sysop's room shows the name, level and location. Before
// StartDoorSession it does nothing: a door changes messages 30 and 31 of its tables instead.
void DescribeCaller(const std::string& name, const std::string& securityLevel, const std::string& location);

// The caller's display modes.
constexpr int16_t kDisplayPlain = 0, kDisplayAnsi = 1, kDisplayAvatar = 2;

struct CallerFacts {
  std::string name;      // as the drop file gives it (capitalised)
  std::string alias;     // the name the caller goes by on the board; empty where none is given
  std::string location;  // empty where the drop file names no place
  int32_t securityLevel = 0;
  int32_t userNumber = 0;  // the caller's record on the board; 0 where not given
  int node = 0;            // 0 where not given
  int screenRows = 0;      // the caller's screen rows; 0 where the drop file does not say
  std::string sysopName;   // empty where not given
  std::string bbsName;     // empty where not given
  int16_t displayMode = 0; // kDisplayPlain, kDisplayAnsi or kDisplayAvatar
  std::string speed;       // the connection's speed as the drop file gives it
  std::string port;        // the caller's port as the drop file gives it ("0": local)
  std::string dropFileName;  // the drop file's path as the BBS gave it; empty: none
  int16_t dropFileType = 0;  // 1 DORINFO, 2 DOOR.SYS, 3 INFO.BBS, 4 CALLINFO.BBS, 5 SF*.DAT,
                             // 6 CHAIN.TXT, 7 PCBOARD.SYS, 8 DOOR32.SYS; 0 local
};
// The facts from the drop file as the kit read it and, for what it kept no record of, the
// drop file read again: call it
// after ReadDropFile (the display mode is the session's once StartDoorSession has run).
// Where each comes from:
//   DORINFOn.DEF  BBS name line 1, sysop lines 2 and 3, node n of the file's name
//   DOOR.SYS      node 4, screen rows 21, user number 26, sysop 35, alias 36
//   DOOR32.SYS    user number 5, alias 7, node 11
//   CHAIN.TXT     user number 1, alias 2, screen rows 10, BBS name 22, sysop 23
//   CALLINFO.BBS  security level 4, user number 8
//   SF*.DAT       user number 1, security level 11
//   INFO.BBS      security level 4
//   PCBOARD.SYS   name and minutes only
CallerFacts ReadCallerFacts();
// The caller's display mode as the session has it: kDisplayPlain, kDisplayAnsi or
// kDisplayAvatar (plain before StartDoorSession).
int16_t ReadDisplayMode();
// The caller's screen rows for paging: the drop file's where it gives a sensible count, else 24.
int CallerScreenRows();

// --- Output: to the caller and the sysop's local screen at once ---

// Text to the caller and to the sysop's local screen at once, in the caller's display mode;
// every send runs the time check (the status line, the time limit). SendLine adds CR LF.
void SendText(const std::string& text);
void SendLine(const std::string& text);
// Text to the sysop's local screen only.
void LocalWrite(const std::string& text);
// The local cursor, zero-based.
void SetCursor(int row, int column);
// PC colours (foreground 0-15, background 0-7), as the caller's display mode sends them.
void SetColour(int foreground, int background);
void ClearScreen();

// n line ends; n characters erased backwards (BS, space, BS).
void SendNewLines(int16_t n);
void EraseChars(int16_t n);
// Text sent without the time check, for text an end sends.
void SendNoCheck(const std::string& text);
// The bell to the caller.
void BeepCaller();

// Sends text in which a code in braces sets the colour, in every display mode (plain text
// drops the codes, ANSI and AVATAR send their colour codes):
//   {yellow}                 foreground only; the background stays
//   {bright yellow on blue}  foreground and background
//   {14 on 1}                PC colour numbers: foreground 0-15, background 0-7
//   {{                       a literal "{"  ("}" alone is a literal "}")
// Colour names: black 0, blue 1, green 2, cyan 3, red 4, magenta (or purple) 5, brown 6,
// grey (or gray) 7, yellow 14, white 15; "bright", "light" or "high" before one adds 8
// (bright blue 9), "dark" takes it away (dark grey 8, dark yellow 6). Case does not matter.
// A code that names no colour is sent as it stands, braces and all, so that the door's
// author sees it.
void SendColourText(const std::string& text);
void SendColourLine(const std::string& text);
// text with every "{" doubled, so that SendColourText shows it as it is: what a caller typed
// (a name, a line) put into a coloured text.
std::string WithoutColourCodes(const std::string& text);
// The PC colour number of a name as SendColourText reads it ("bright yellow", "14"), or -1.
int ColourFromName(const std::string& name);
// Sends c count times: as AVATAR's repeat (^Y c n, 255 at a time) where the caller has
// AVATAR, else as the characters themselves. Nothing for a count of 0 or less.
void SendRepeated(char c, int count);
// Moves the caller's cursor (and the local one) to row and column, both from 1: ANSI's
// ESC [ r ; c H or AVATAR's ^V^H r c. A plain-text terminal has no cursor codes; nothing is sent.
void MoveCaller(int row, int column);

// Sends a whole art file to the caller and the local screen, chosen by the caller's display
// mode: for an AVATAR caller NAME.AVT, else NAME.ANS, else NAME.ASC; an ANSI caller gets
// NAME.ANS, else NAME.ASC; a plain caller NAME.ASC. A name that has an extension is sent as it
// is, whatever the mode. The file ends at a byte 26 (where a SAUCE record begins). Names are
// found as every DOS name is (any case, `\` or `/`). Answers 1 when a file was sent, 0 when
// none was found or it could not be read.
int16_t SendArtFile(const std::string& name);

// --- Input: keys from the caller and the sysop's keyboard, lines, menus ---

// Keys from the caller and the sysop's keyboard. Every wait watches the carrier and the idle
// time and serves the sysop's Alt keys (C chat, J shell, H hang up, X exit, minus and equals
// time). KeyWaiting: non-zero when a key is there; WaitForKey: until one is; ReadKeyNow: the
// key there, or empty; GetKey: the next key (an arrow or function key as NUL and its scan
// code).
int16_t KeyWaiting();
void WaitForKey();
std::string ReadKeyNow();
std::string GetKey();

// A prompted, edited line of at most maxLength characters in a field of the colours given:
// BS or DEL erases, ESC empties the field, Enter ends it; the colours are put back.
void ReadLine(const std::string& prompt, std::string& result, int foreground, int background,
              int16_t& maxLength);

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

// What SendFileWithKeys answers.
constexpr int16_t kFileNotFound = 0;
constexpr int16_t kFileSent = 1;
constexpr int16_t kFileStopped = 2;
// Sends a text or art file as SendArtFile chooses it (NAME.AVT, .ANS or .ASC by the caller's
// display mode, a name with an extension as it is, up to a byte 26), a line at a time, with
// message 10 first ("Press S to Stop or P to Pause"; a door may empty it). Between lines the
// stop key (message 13) ends the file and the pause key (message 12) holds it until the next
// key. A file without colour or cursor codes is paged with "More?" by the caller's screen
// rows; art is not, since its lines are not the screen's. No file: message 16 ("Data file not
// found.") and kFileNotFound.
int16_t SendFileWithKeys(const std::string& name);
// A hot-key menu: sends the art file (chosen as SendFileWithKeys does, with no heading) and
// answers the first of keys that the caller or sysop types, letters in either case; a key of
// the set typed while the file is still being sent cuts it short. Other keys are dropped.
char ShowHotKeyMenu(const std::string& name, const std::string& keys);

struct LightbarItem {
  int row = 1;     // where the item stands, from 1
  int column = 1;
  std::string text;
  char key = 0;    // a key that chooses it at once (letters in either case); 0: none
};
struct LightbarColours {
  int foreground = 7, background = 0;     // the items
  int barForeground = 15, barBackground = 1;  // the lit one
};
// Draws the items and lights the one at selected; up and left move the bar back, down and
// right on (round the ends), Home and End to the first and last, Enter chooses the lit item
// and an item's key chooses it. Answers the item's index, or -1 for ESC (or no items). The
// colours in use before are put back. A plain-text caller, whose terminal cannot place
// items, gets the items as a list, each with its key (or its number from 1), and
// kDoorTextLightbarPrompt, and answers with a key.
int ShowLightbarMenu(const std::vector<LightbarItem>& items, int selected,
                     const LightbarColours& colours = {});

// A line typed at the sysop's keyboard alone (a door's settings asked of the sysop), shown on
// both screens: the prompt in the current colour, an input field of maxLength blanks in the
// given colours, the typed characters echoed, BS (or DEL) and ESC edit, Enter ends it and
// restores the colour. The caller's bytes are read and thrown away so that none reaches the
// answer; LF and byte 26 are not taken either. question, the line above the prompt, is asked
// again with the prompt and what has been typed so far once a sysop's chat or shell in the
// middle of the line is over. The caller stays watched meanwhile as in every key wait.
void ReadLocalLine(const std::string& question, const std::string& prompt, std::string& result, int foreground,
                   int background, int16_t maxLength);
// The carrier alone, for the waits that are no key waits (a pause, between two tones,
// after a child program): when the carrier watch is on and the carrier is gone, the
// carrier-lost end. A caller who has hung up is let go from every wait, not only from a
// key wait, since the BBS may already have given the node to the next caller.
void WatchCarrier();
// Takes a key the sysop has typed at the local keyboard, when one is waiting: true when
// there was one (a sysop's key cuts a pause or an alarm short).
bool TakeSysopKey();

// --- Files every node of the door shares ---

enum SharedFileResult : int8_t {
  kSharedFileDone,     // read, or the record added
  kSharedFileAbsent,   // (read only) no file of that name yet: the text is empty
  kSharedFileRefused,  // not a plain file: a link, a FIFO, a device, a folder, a second name
  kSharedFileBusy,     // another node kept its lock longer than the wait
  kSharedFileFailed,   // the disk's own error: no permission, full, read-only
};
// The file's text, read under a shared lock. A file longer than mostBytes gives its last
// mostBytes from the first line that starts within them, and *cut (when given) says so.
SharedFileResult ReadSharedFile(const std::string& name, std::string& text, std::size_t mostBytes,
                                bool* cut = nullptr);
// The record added at the file's end under an exclusive lock, whole or not at all; a missing
// file is made (mode 0664, less the umask). Records of every node stay whole and apart.
SharedFileResult AppendSharedFile(const std::string& name, const std::string& record);
// The text without control bytes (below 32, and 127): what a caller typed or the board named
// them, kept so that it cannot move another caller's cursor or start an escape sequence.
std::string PlainCharacters(const std::string& text);

// Whether a file of the name is there, found as the kit finds every name (any case of its
// letters, `\` or `/`; DOS wildcards * and ? in the last part).
bool FindFile(const std::string& name);

// Text files read a line or a byte at a time, found as every name is: OpenTextFile answers a
// handle (0 or more), or -1 when the file cannot be read (or eight are open already).
// ReadTextLine gives the next line without its end (CR LF, LF or CR), false at the end; of a
// longer line only the first keep bytes are kept. ReadTextByte gives the next byte, each
// line end as one '\n', or -1 at the end (a byte 26 or the file's end). TextFileFailed says
// whether a read failed part way, so that what was read is not the whole file. A handle that
// is not open reads as an ended, failed file.
int OpenTextFile(const std::string& name);
bool ReadTextLine(int file, std::string& line, std::size_t keep = std::string::npos);
int ReadTextByte(int file);
bool TextFileFailed(int file);
void CloseTextFile(int file);
// A file's size in bytes; its first bytes (mostBytes at most, byte 26 being data here); a
// whole file made or replaced with bytes (written whole or not at all, never through a
// link); a file deleted. Each false when it cannot be done.
bool ReadFileSize(const std::string& name, long long& size);
bool ReadFileStart(const std::string& name, std::size_t mostBytes, std::string& bytes);
bool WriteWholeFile(const std::string& name, const std::string& bytes);
bool DeleteFile(const std::string& name);

// --- The sysop's machine: the speaker, the room, programs, the environment, the clock ---

// A tone of hertz on the sysop's speaker for ticks (18.2 a second); it returns when the tone
// has sounded.
void PlayTone(int hertz, int ticks);
// The sysop's room shows the door in a state of its own, named by a word ("alarm"), until
// EndOwnDoorState puts it back on line.
void ShowOwnDoorState(const std::string& name);
void EndOwnDoorState();
// Runs a command line through the command interpreter and waits for it (an empty one runs
// the interpreter for the sysop). environment: variables it gets (and the kit's later child
// programs too), never put in the command line, where a caller's text could change what it
// does. Answers the program's exit status, or -1 when the interpreter could not start.
int RunCommandLine(const std::string& commandLine,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});
// Whether the sysop has a console (a terminal of the door's, or the room's).
bool HasSysopConsole();
// A setting of the door's environment, or none.
std::optional<std::string> ReadEnvironment(const std::string& name);
// The clock's tick count since midnight, 18.2 a second.
uint32_t ReadClockTicks();

// --- The sysop's log ---

// One line in the sysop's log, with the time and the node: never what a caller typed.
void WriteLog(const std::string& text);

// --- The caller's time and the status line ---

// The minutes the caller has left, as the status line counts them (0 before the session).
int32_t ReadMinutesLeft();
// Gives the caller minutes more (or takes them away, when negative), as the sysop's
// Alt-equals and Alt-minus do, and shows the new time on the status line. Time taken until
// none is left ends the call at the next time check, as the time limit does.
void AdjustMinutes(int32_t minutes);

// The time check every send and wait runs: the status line's time field, the low-time
// warning and the time limit's end.
void TimeCheck(int16_t mode);
// The kit clock as the time check counts it: kit seconds since the start's midnight, so a
// call that runs past midnight neither gains a day nor loses its time.
int32_t SessionClock();

// A notice centred on the status line.
void StatusNotice(const std::string& text);

// Waits n changes of the tick count as WaitTicks does, with the carrier watched at every
// wake-up, so a loss ends the wait at once.
void PauseTicks(int32_t n);

// --- The ends of a call, and the door's exit hooks ---

// The caller's line dropped (DTR low for a moment), and the kit's own ends: the carrier
// lost, the time limit, the caller's inactivity; each ends through the door's exit.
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

// Why the kit ends the door, as its exit hooks are told.
enum class DoorEndReason : uint8_t {
  BackToBbs = 0,      // DoorExit: the door's own end
  CarrierLost = 1,    // the caller hung up
  TimeLimit = 2,      // the caller's time ran out
  Inactivity = 3,     // the caller typed nothing for too long
  SysopHangUp = 4,    // Alt-H
  SysopExit = 5,      // Alt-X
  SysopReturn = 6,    // Alt-R
  Terminated = 7,     // SIGTERM from the BBS, or another signal that ends a process
  InternalError = 8,  // something the kit could not handle went wrong (EndOnInternalError)
  NoDropFile = 9,     // ReadDropFile could not read the drop file: no session began
};
// A door's exit hook: run once on every end of the kit, in reverse order of registration,
// after the kit's exit steps (the caller's line is closed and the terminals are restored by
// then), before the program ends as exit() ends it. context is what the door registered.
using DoorExitHook = void (*)(DoorEndReason reason, void* context);
// Registers a hook; false when the table (32 hooks) is full.
bool AddDoorExitHook(DoorExitHook hook, void* context);
// The exit status of every end from now on (0 until a door sets another); a hook may set it
// too, as its reason says.
void SetDoorExitStatus(int status);

// --- The sysop: chat, shell, a page, and the door's code around them ---

// What Alt-C and Alt-J run, for a door that offers them itself: the chat with the sysop on
// one shared line until the sysop's ESC; the sysop's shell until exit.
void SysopChat();
void SysopShell();

// Sets when the sysop may be paged, in minutes after midnight on the machine's clock (from
// start up to, not including, end; an end before the start runs across midnight; start equal
// to end is never), and how long a page rings. A minute outside 0 to 1440 is taken as the
// nearest of the two; a negative ring as none. Until it is called: all day, 30 seconds.
void SetPagingHours(int startMinute, int endMinute, int ringSeconds);
// What PageSysop answers.
constexpr int16_t kPageNotAvailable = -1;  // outside the paging hours
constexpr int16_t kPageNoAnswer = 0;       // rang out, or the caller gave up with ESC
constexpr int16_t kPageAnswered = 1;       // the sysop chatted with the caller
// Pages the sysop: outside the paging hours kDoorTextPageNotAvailable. Else
// kDoorTextPageStart, then a tone on the sysop's speaker and a dot to the caller each second
// the page rings. The sysop answers with any key (or Alt-C): the chat runs, and the page
// answers kPageAnswered once it ends. Rung out: kDoorTextPageNoAnswer. The caller
// may give up with ESC. The key wait's rules run all the while.
int16_t PageSysop();
// Sets the door's code before and after the sysop's chat, and before and after the shell
// (null: none), in place of what was set before.
void SetChatHooks(void (*before)(), void (*after)());
void SetShellHooks(void (*before)(), void (*after)());

// Names for the door calls' own texts (the page's three, the plain lightbar's prompt).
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
