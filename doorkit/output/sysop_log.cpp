// Owns: WriteLog, the door's line in the sysop's log, through the machine in use.
#include <string>

#include "platform/machine.h"
#include "tocsinet/kit.h"

namespace tocsinet {

void WriteLog(const std::string& text) { CurrentMachine().WriteLog(text); }

}  // namespace tocsinet
