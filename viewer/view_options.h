// The viewer's command line.
//
// Owns: the options and the file names, and the message for a command line that is wrong.
// Does not own: reading or drawing the files.
#pragma once

#include <string>
#include <vector>

// Whether a bare LF is drawn as CR LF: always, never, or when the file has LFs and no CR
// at all (saved with Unix line ends, as art fetched from the web often is).
enum class LineEnds { Automatic, UnixToDos, AsStored };

struct ViewOptions {
  bool dump = false;      // print the final screen instead of drawing on the terminal
  int lastRow = 23;       // the emulator window's bottom row (25 for full-screen art)
  bool avatar = true;     // AVATAR codes are commands
  bool stopAtEof = true;  // a file ends at its first byte 26 (before a SAUCE record)
  LineEnds lineEnds = LineEnds::Automatic;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// Reads the arguments after the program name. False, with error set, when they are wrong.
bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions& options,
                      std::string& error);

extern const char* const kViewUsage;
