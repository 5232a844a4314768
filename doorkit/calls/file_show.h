// Files shown with keys that act while they are sent: stop and pause, or a menu's keys.
//
// Owns: SendFileWithKeys and ShowHotKeyMenu. Does not own: SendArtFile (doorkit/output), which
// sends a whole file with no key acting.
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// What SendFileWithKeys answers.
constexpr int16_t kFileNotFound = 0;
constexpr int16_t kFileSent = 1;
constexpr int16_t kFileStopped = 2;

// Sends a text or art file as SendArtFile chooses it (NAME.AVT, .ANS or .ASC by the caller's
// display mode, a name with an extension as it is, up to a byte 26), a line at a time, with
// message 10 first ("Press S to Stop or P to Pause"; a door may empty it). Between lines the
// stop key (message 13) ends the file and the pause key (message 12) holds it until the next
// key. A file without colour or cursor codes is paged with "More?" by the caller's screen
// rows; art is not, since its lines are not the screen's. No file: message 16 ("Data file not
// found.") and kFileNotFound.
int16_t SendFileWithKeys(const std::string& name);

// A hot-key menu: sends the art file (chosen as SendFileWithKeys does, with no heading) and
// answers the first of keys that the caller or sysop types, letters in either case; a key of
// the set typed while the file is still being sent cuts it short. Other keys are dropped.
char ShowHotKeyMenu(const std::string& name, const std::string& keys);

}  // namespace tocsinet
