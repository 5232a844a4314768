// The one rule by which the door writes any file.
//
// Owns: writing a file so that a link planted in a folder others can write never makes the
// door overwrite, replace or append to another file. A file is written in the folder its
// path names, as a regular file, created without following links (and exclusively, when
// new); through a symbolic link only when every link on the way and the target belong to
// the door's own user and the target is a regular file (the rule of Linux's protected
// symlinks). Anything else (a link of another user, a link to another user's file, to a FIFO
// or a device, a dangling link, a FIFO or folder in the file's place) is refused and left as
// it was.
// Does not own: which files the door writes, or DOS names (dosfiles.h).
#pragma once

#include <sys/types.h>

#include <string>

// Creates or replaces the file at path with bytes: written to a new file beside the target
// and renamed over it, so a failed write leaves the old file as it was. An existing file
// keeps its permissions; a new one gets 0644. False, with nothing changed, when the rule
// refuses the path or a write fails.
bool ReplaceFileSafely(const std::string& path, const std::string& bytes);

// Opens the file at path for appending (O_APPEND, close-on-exec), creating it with mode when
// it is missing. -1 with errno set when the rule refuses the path (EPERM) or the open fails.
int OpenForAppendSafely(const std::string& path, mode_t mode);
