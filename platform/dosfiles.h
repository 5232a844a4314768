// DOS file names and text files on a Linux file system.
//
// Owns: turning a DOS name (backslashes, drive letters, any case) into a host path, the
// wildcard file-exists search, and reading and writing the program's text files (CR LF,
// LF or CR line ends; byte 26 ends a file).
// Does not own: which files the program reads or what their lines mean.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The host path for a DOS name: separators turned, the drive letter mapped through
// TOCSINET_DRIVE_X, relative names taken from the machine's current folder, and each
// existing part found exactly first and otherwise case-insensitively. A last part that does
// not exist keeps the spelling it was given (so a new file gets the name the program writes).
// Empty when the name is on an unmapped drive.
std::string ResolveDosName(const std::string& dosName);

// True when at least one regular file (hidden or not, never a folder) matches the name, with
// the DOS wildcards * and ? honoured in its last part, compared case-insensitively. False on
// any error.
bool DosFileMatches(const std::string& dosName);

// Existence and size of a regular file; false when it is missing or not a regular file.
bool DosFileSize(const std::string& dosName, long long& size);
bool DosDeleteFile(const std::string& dosName);

// A text file read whole, then handed out line by line.
struct DosTextFile {
  std::string bytes;      // the contents up to the first byte 26
  std::size_t position = 0;
  std::string hostPath;
};

// Opens and reads the whole file; false when it cannot be read.
bool OpenDosText(DosTextFile& file, const std::string& dosName);
// True when no line is left.
bool AtDosTextEnd(const DosTextFile& file);
// The next line without its end (CR LF, LF or CR); false when the file is at its end.
bool ReadDosLine(DosTextFile& file, std::string& line);

// Reads up to maxBytes from the start of a file (byte 26 is data here); false on error.
bool ReadDosBytes(const std::string& dosName, std::size_t maxBytes, std::string& bytes);

// Creates or replaces a file with the given bytes, by the rule of file_writes.h; false, with
// nothing changed, when it cannot or may not be written.
bool WriteDosFile(const std::string& dosName, const std::string& bytes);

// Upper-cases the letters a to z only, as every comparison of the program does.
std::string UpperAscii(std::string text);
