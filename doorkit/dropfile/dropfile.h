// The drop-file reader and the session record.
//
// Owns: SessionInfo, the choice of drop-file type from the path's name, the eight layouts
// (DOOR32.SYS and its caller's socket among them), the local-mode defaults, the error exit
// for a missing, unknown or unreadable drop file, CapitalizeName and IntToText.
// Does not own: how the program hands the session to the kit (alert/).
#pragma once

#include <cstdint>
#include <string>

#include "tocsinet/kit.h"

namespace tocsinet {

// -1 not recognised, 0 local mode, 1 DORINFO*.DEF, 2 DOOR.SYS, 3 INFO.BBS, 4 CALLINFO.BBS,
// 5 SF*.DAT, 6 CHAIN.TXT, 7 PCBOARD.SYS, 8 DOOR32.SYS.
using DropFileType = int16_t;

struct SessionInfo {
  std::string dropFilePath;  // upper-cased: what the type tests compare
  std::string dropFileName;  // the path as the BBS gave it: what messages and the log show
  DropFileType dropFileType = 0;
  std::string callerName;
  std::string location;
  std::string speedText;
  std::string comPort;
  std::string minutesLeft;
  std::string securityLevel;
  std::string node;
  std::string alias;
  std::string bbsName;
  std::string graphics;
  bool dropFileRead = false;
  // What the sysop should change about the drop file the board writes (a board whose file is
  // known to mislead a door); empty when there is nothing to say. The session's start puts
  // it in the log and before the sysop.
  std::string dropFileWarning;
  // The caller's connected socket named by a DOOR32.SYS, for the machine to use as the
  // line; -1 when the drop file names none (every other type, and local mode).
  int lineHandle = -1;
};

extern SessionInfo gSession;

std::string CapitalizeName(const std::string& name);
std::string IntToText(int32_t n);

}  // namespace tocsinet
