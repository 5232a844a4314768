// Owns: turning the TOCSINET_LINE text into a LineSetting.
#include "platform/host/line_setting.h"

#include <cctype>

namespace {

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A descriptor number: decimal digits only, and small enough to be one.
bool ParseDescriptor(const std::string& digits, int& fd) {
  if (digits.empty() || digits.size() > 9) return false;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  fd = static_cast<int>(value);
  return true;
}

LineSetting Unusable(const std::string& setting, const std::string& why) {
  LineSetting result;
  result.kind = LineKind::Unusable;
  result.problem = "TOCSINET_LINE=" + setting + ": " + why;
  return result;
}

}  // namespace

LineSetting ParseLineSetting(const std::string& setting, int dropFileHandle) {
  std::string::size_type colon = setting.find(':');
  std::string word = Lower(setting.substr(0, colon));
  std::string rest = colon == std::string::npos ? std::string() : setting.substr(colon + 1);
  bool hasRest = colon != std::string::npos;
  LineSetting result;
  if (word == "stdio" || (word.empty() && !hasRest)) {
    if (hasRest) return Unusable(setting, "stdio takes nothing after it");
    result.kind = LineKind::Stdio;
    return result;
  }
  if (word == "socket" || word == "telnet") {
    result.kind = word == "socket" ? LineKind::Socket : LineKind::Telnet;
    if (!hasRest) {
      if (dropFileHandle < 0) {
        return Unusable(setting,
                        "the drop file names no caller's socket (DOOR32.SYS line 2); name one "
                        "as " + word + ":FD");
      }
      result.fd = dropFileHandle;
      return result;
    }
    if (!ParseDescriptor(rest, result.fd)) {
      return Unusable(setting, "\"" + rest + "\" is not a descriptor number");
    }
    return result;
  }
  if (word == "tty") {
    if (rest.empty()) return Unusable(setting, "tty: needs the device's path");
    result.kind = LineKind::Tty;
    result.path = rest;
    return result;
  }
  return Unusable(setting, "not a line (use stdio, socket:FD, telnet:FD, socket, telnet or tty:PATH)");
}
