// Keys from both sides and the sysop's hot keys.
//
// Owns: PollHotKeys and its key table, KeyWaiting, WaitForKey with the idle watch,
// ReadKeyNow and GetKey.
#pragma once

#include <cstdint>
#include <string>

void PollHotKeys();
int16_t KeyWaiting();
void WaitForKey();
std::string ReadKeyNow();
std::string GetKey();
