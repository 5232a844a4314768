// The one rule by which the door writes any file.
//
// Owns: writing a file so that a link planted in a folder others can write never makes the
// door overwrite, replace or append to another file. A file is written in the folder its
// path names, as a regular file, created without following links (and exclusively, when
// new). A link, in the file's own name or in any folder on the way to it, is followed only
// when the link and what it leads to belong to the door's own user or to root (the rule of
// Linux's protected symlinks), and a file reached through one must be a regular file.
// Anything else (a link of another user, a link to another user's file or folder, to a FIFO
// or a device, a dangling link, a FIFO or folder in the file's place) is refused and left
// as it was. Appended lines go in whole or not at all.
// Does not own: which files the door writes, or DOS names (dosfiles.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace tocsinet {

// Creates or replaces the file at path with bytes: written to a new file beside the target
// and renamed over it, so a failed write leaves the old file as it was. An existing file
// keeps its permissions; a new one gets 0644. False, with nothing changed, when the rule
// refuses the path or a write fails.
bool ReplaceFileSafely(const std::string& path, const std::string& bytes);

// Opens the file at path for appending (O_APPEND, close-on-exec), creating it with mode when
// it is missing. -1 with errno set when the rule refuses the path (EPERM) or the open fails.
int OpenForAppendSafely(const std::string& path, mode_t mode);

// Appends bytes (one line) to a file opened by OpenForAppendSafely, in one write, so that
// lines of nodes sharing the file never mix. A write the file takes only in part (a full
// disk, a file-size limit) is undone: the file is cut back to where the bytes began, unless
// another writer has appended after them meanwhile, whose line is never cut. False, with
// errno set, when the bytes are not in the file.
bool AppendWhole(int fd, const std::string& bytes);

}  // namespace tocsinet
