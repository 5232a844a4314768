// The sysop's chat with the caller and the sysop's shell.
#pragma once

void SysopChat();
void SysopShell();
