// What it owns is declared in tocsinet/kit.h, the kit's public header, which doors include.
#pragma once
// Owns: the files a door's nodes share (a wall, a tally, a score list), read and added to
// safely, and caller's text made plain for them.
//
// A shared file lives in a folder callers' doors write into, so whatever stands under its name
// may have been put there by someone else: a link to a secret, a FIFO that never answers, a
// device that never ends. Only a regular file of one name is opened, never through a link,
// never waiting to open, and no more of it is read than the door asks for; the lock another
// node holds is waited for a few seconds at most, with the carrier, a hang-up and SIGTERM
// heard all the while.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tocsinet/kit.h"
