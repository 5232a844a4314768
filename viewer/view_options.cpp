// Owns: the viewer's command line.
#include "viewer/view_options.h"

#include <charconv>

// Sorts command-line arguments into option fields and file names in one pass from left to right,
// so where two options set the same field the later one wins. The pass stops at the first bad
// argument with a message in error, and options then keeps whatever was set before it. Row counts
// go through a strict number parser, and the check for a missing file waits until the pass is
// over.
const char* const kViewUsage =
    "usage: tocsinet-view [--dump] [--rows N] [--no-avatar] [--no-sauce] [--crlf | --no-crlf] FILE...\n"
    "       tocsinet-view --help | --version\n"
    "  --dump       print the final screen (text, character codes, attributes, cursor)\n"
    "  --rows N     the last row of the text window, 1 to 25 (default 23)\n"
    "  --no-avatar  AVATAR off, as for an ANSI caller: ^V and ^Y are dropped and the\n"
    "               bytes after them drawn as characters\n"
    "  --no-sauce   draw the whole file; by default each file ends at its first byte 26\n"
    "               (end of file, before a SAUCE record)\n"
    "  --crlf       treat a bare LF as CR LF (the default for a file with no CR at all)\n"
    "  --no-crlf    draw every LF as it is, a line down in the same column\n";

namespace {

// The whole text must be one number: "12x" stops short of the end, and an empty or overflowing
// value sets failure. On false, rows keeps its old value.
bool ParseRows(const std::string& text, int& rows) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end || value < 1 || value > 25) return false;
  rows = value;
  return true;
}

}  // namespace

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions& options,
                      std::string& error) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a file name, and after "--" so does everything, so a file called
    // "--dump" can still be named.
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--dump") {
      options.dump = true;
    } else if (arg == "--no-avatar") {
      options.avatar = false;
    } else if (arg == "--sauce") {
      options.stopAtEof = true;  // the default; kept for the command lines that name it
    } else if (arg == "--no-sauce") {
      options.stopAtEof = false;
    } else if (arg == "--crlf") {
      options.lineEnds = LineEnds::UnixToDos;
    } else if (arg == "--no-crlf") {
      options.lineEnds = LineEnds::AsStored;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--rows" || arg.rfind("--rows=", 0) == 0) {
      std::string value;
      if (arg == "--rows") {
        if (i + 1 >= args.size()) {
          error = "--rows needs a number of rows (1 to 25)";
          return false;
        }
        // Takes the next argument whatever it looks like: "--rows --dump" fails with "--dump" as
        // the bad number.
        value = args[++i];
      } else {
        // Skips the 7 characters of "--rows=".
        value = arg.substr(7);
      }
      if (!ParseRows(value, options.lastRow)) {
        error = "--rows takes a number from 1 to 25, not \"" + value + "\"";
        return false;
      }
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  if (options.files.empty() && !options.help && !options.version) {
    error = "no file to show";
    return false;
  }
  return true;
}
