// Owns: the alert program's one record.
#include "alert/alert_state.h"

// AlertRun must set bbsDir before ReadBbsCaller, which builds its file's path from it.
AlertState gAlert;

const std::string kTocsinetAbout =
    "Tells the sysop who is on line: a BBS door that alerts the sysop to the callers\n"
    "on ALERT.LST and warns of those on LAMER.LST, then returns the caller to the BBS.\n"
    "The working directory must be the door's folder (TOCSINET.CFG, ALERT.LST, LAMER.LST).\n";

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    // Digits, blanks and bytes above 127 fail the range test and stay; 'k' becomes 107 - 97 + 65 =
    // 75, 'K'.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}
