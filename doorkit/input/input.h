// Keys from both sides and the sysop's hot keys.
//
// Owns: PollHotKeys and its key table, KeyWaiting, WaitForKey with the idle watch,
// ReadKeyNow and GetKey, and the carrier watch of the waits that take no keys.
#pragma once

#include <cstdint>
#include <string>

void PollHotKeys();
int16_t KeyWaiting();
void WaitForKey();
std::string ReadKeyNow();
std::string GetKey();

// The carrier alone, for the waits that are no key waits (a pause, between two tones,
// after a child program): when the carrier watch is on and the carrier is gone, the
// carrier-lost end. A caller who has hung up is let go from every wait, not only from a
// key wait, since the BBS may already have given the node to the next caller.
void WatchCarrier();
// Waits n changes of the tick count as WaitTicks does, with the carrier watched at every
// wake-up, so a loss ends the wait at once.
void PauseTicks(int32_t n);
