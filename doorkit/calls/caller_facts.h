// The caller as facts a door can use, and the caller's time.
//
// Owns: CallerFacts and ReadCallerFacts (what every drop file says of the caller, the board
// and the sysop, beyond the session record), ReadDisplayMode, ReadMinutesLeft and
// AdjustMinutes.
// Does not own: the drop file's reading into gSession (doorkit/dropfile), the time check
// itself (doorkit/timing).
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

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
  int16_t displayMode = 0; // kDisplayPlain, kDisplayAnsi or kDisplayAvatar (as gKit has it)
  std::string speed;       // the connection's speed as the drop file gives it
  std::string port;        // the caller's port as the drop file gives it ("0": local)
  std::string dropFileName;  // the drop file's path as the BBS gave it; empty: none
  int16_t dropFileType = 0;  // 1 DORINFO, 2 DOOR.SYS, 3 INFO.BBS, 4 CALLINFO.BBS, 5 SF*.DAT,
                             // 6 CHAIN.TXT, 7 PCBOARD.SYS, 8 DOOR32.SYS; 0 local
};

// The facts from gSession and, for what it does not hold, the drop file read again: call it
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

// The minutes the caller has left, as the status line counts them (0 before the session).
int32_t ReadMinutesLeft();
// Gives the caller minutes more (or takes them away, when negative), as the sysop's
// Alt-equals and Alt-minus do, and shows the new time on the status line. Time taken until
// none is left ends the call at the next time check, as the time limit does.
void AdjustMinutes(int32_t minutes);

}  // namespace tocsinet
