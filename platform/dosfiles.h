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

namespace tocsinet {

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

// A text file read as it is handed out, a block at a time, however large: what is held is
// one block and the line being taken, never the whole file.
struct DosTextFile {
  DosTextFile() = default;
  ~DosTextFile();
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;
  DosTextFile(DosTextFile&& other) noexcept;
  DosTextFile& operator=(DosTextFile&& other) noexcept;

  int fd = -1;            // the open file, until its end is read
  std::string block;      // bytes read and not yet handed out start at position
  std::size_t position = 0;
  bool ended = false;     // the end of the file, or a byte 26, has been read
  // A read failed part way: what was handed out is not the whole file, and the reader
  // must say so rather than take it for the file's end.
  bool failed = false;
  std::string hostPath;
};

// Opens the file (a regular file only, never waiting); false when it cannot be read.
bool OpenDosText(DosTextFile& file, const std::string& dosName);
// True when nothing is left (reads ahead to know).
bool AtDosTextEnd(DosTextFile& file);
// The next byte of the text, every line end (CR LF, LF or CR) given as one '\n'; -1 at the
// end (byte 26, the file's end, or a failed read: see failed).
int ReadDosTextByte(DosTextFile& file);
// The next line without its end (CR LF, LF or CR); false when the file is at its end. Of a
// longer line only the first keep bytes are kept (the rest is read past), so a reader that
// needs no more than that holds no more, however long the line.
bool ReadDosLine(DosTextFile& file, std::string& line, std::size_t keep = std::string::npos);

// Reads up to maxBytes from the start of a file (byte 26 is data here); false on error.
bool ReadDosBytes(const std::string& dosName, std::size_t maxBytes, std::string& bytes);

// Creates or replaces a file with the given bytes, by the rule of file_writes.h; false, with
// nothing changed, when it cannot or may not be written.
bool WriteDosFile(const std::string& dosName, const std::string& bytes);

// Upper-cases the letters a to z only, as every comparison of the program does.
std::string UpperAscii(std::string text);

}  // namespace tocsinet
