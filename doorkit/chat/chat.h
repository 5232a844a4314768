// The sysop's chat with the caller and the sysop's shell.
#pragma once

namespace tocsinet {

void SysopChat();
void SysopShell();

}  // namespace tocsinet
