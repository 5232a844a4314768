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

namespace tocsinet {

enum SharedFileResult : int8_t {
  kSharedFileDone,     // read, or the record added
  kSharedFileAbsent,   // (read only) no file of that name yet: the text is empty
  kSharedFileRefused,  // not a plain file: a link, a FIFO, a device, a folder, a second name
  kSharedFileBusy,     // another node kept its lock longer than the wait
  kSharedFileFailed,   // the disk's own error: no permission, full, read-only
};

// The file's text, read under a shared lock. A file longer than mostBytes gives its last
// mostBytes from the first line that starts within them, and *cut (when given) says so.
SharedFileResult ReadSharedFile(const std::string& name, std::string& text, std::size_t mostBytes,
                                bool* cut = nullptr);

// The record added at the file's end under an exclusive lock, whole or not at all; a missing
// file is made (mode 0664, less the umask). Records of every node stay whole and apart.
SharedFileResult AppendSharedFile(const std::string& name, const std::string& record);

// The text without control bytes (below 32, and 127): what a caller typed or the board named
// them, kept so that it cannot move another caller's cursor or start an escape sequence.
std::string PlainCharacters(const std::string& text);

}  // namespace tocsinet
