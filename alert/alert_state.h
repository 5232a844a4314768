// The alert program's own record.
//
// Owns: AlertState (configuration, the BBS's folder, the caller as the BBS describes it,
// the list and paging decisions), the program's version and its --help description, and the
// upper-casing every comparison of the program makes. Does not own: the session
// record of the drop file (doorkit/dropfile) or the kit's tables (doorkit/state).
#pragma once

#include <string>

// The caller as the BBS's own DORINFO1.DEF describes it.
struct BbsCaller {
  std::string alertName;  // upper-cased
  std::string location;
  std::string securityLevel;
};

struct AlertState {
  std::string version = "1.10";
  std::string noiseMaker;  // "INTERNAL" or an external command line
  std::string bbsDir;      // the value of RA, unchanged
  BbsCaller bbsCaller;
  bool alertListed = false;
  bool pageOff = false;
};

extern AlertState gAlert;

// What --help says the program is for.
extern const std::string kTocsinetAbout;

// Upper-cases the letters a to z only, as every comparison of the program does (a caller's
// name in another code page stays as the BBS wrote it).
std::string UpperCaseAscii(std::string text);
