// Owns: turning the TOCSINET_LINE and TOCSINET_CALLER_CHARSET texts into settings.
#include "platform/host/line_setting.h"

#include <cctype>

#include "platform/descriptors.h"

namespace tocsinet {

namespace {

const char kForms[] =
    "use local, stdio, socket:FD, telnet:FD, socket, telnet, tty:PATH, connect:HOST:PORT, unix:PATH, "
    "connect+telnet:HOST:PORT or unix+telnet:PATH";

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// above 127 can be.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A number of decimal digits only, no larger than most.
bool ParseNumber(const std::string& digits, long most, long& value) {
  // Nine digits make at most 999999999, so the sum below cannot overflow even a 32-bit long.
  // Leading zeros count towards the nine. After a refusal value may hold a partial number.
  if (digits.empty() || digits.size() > 9) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

// given stays true, so ChooseLine still treats the setting as made when it falls back to another
// line.
LineSetting Unusable(const std::string& text, const std::string& why) {
  LineSetting result;
  result.kind = LineKind::Unusable;
  result.given = true;
  result.problem = "TOCSINET_LINE=" + text + ": " + why;
  return result;
}

// HOST:PORT, the host a name or address ([...] around an IPv6 address), the port a number.
bool SplitHostPort(const std::string& rest, std::string& host, std::string& port) {
  // The last colon splits, so an IPv6 host keeps its own: "[::1]:2323" gives host "::1" and port
  // "2323". "[]:23" loses its brackets, leaves an empty host and is refused below.
  std::string::size_type colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  host = rest.substr(0, colon);
  port = rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  long number = 0;
  return !host.empty() && ParseNumber(port, 65535, number) && number > 0;
}

}  // namespace

LineSetting ParseLineSetting(const std::string& text) {
  if (text.empty()) return LineSetting{};
  std::string::size_type colon = text.find(':');
  std::string word = Lower(text.substr(0, colon));
  std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  bool hasRest = colon != std::string::npos;
  LineSetting result;
  result.given = true;
  if (word == "stdio" || word == "local") {
    if (hasRest) return Unusable(text, word + " takes nothing after it");
    result.local = word == "local";
    return result;
  }
  if (word == "socket" || word == "telnet") {
    result.kind = LineKind::Socket;
    result.telnet = word == "telnet";
    if (!hasRest) return result;  // the drop file's socket
    long fd = 0;
    if (!ParseNumber(rest, 1 << 30, fd)) return Unusable(text, "\"" + rest + "\" is not a descriptor number");
    result.fd = static_cast<int>(fd);
    if (!IsConnectedSocket(result.fd)) {
      return Unusable(text, "descriptor " + rest +
                                " is not a connected socket the door was given (the BBS must pass the "
                                "caller's connection as descriptor " + rest + ")");
    }
    return result;
  }
  if (word == "tty") {
    if (rest.empty()) return Unusable(text, "tty: needs the device's path");
    result.kind = LineKind::Tty;
    result.path = rest;
    return result;
  }
  if (word == "connect" || word == "connect+telnet") {
    result.kind = LineKind::Connect;
    result.telnet = word == "connect+telnet";
    if (!SplitHostPort(rest, result.host, result.port)) {
      return Unusable(text, word + ": needs HOST:PORT, a port from 1 to 65535");
    }
    return result;
  }
  if (word == "unix" || word == "unix+telnet") {
    if (rest.empty()) return Unusable(text, word + ": needs the socket's path");
    result.kind = LineKind::Unix;
    result.telnet = word == "unix+telnet";
    result.path = rest;
    return result;
  }
  return Unusable(text, std::string("not a line (") + kForms + ")");
}

SessionChoice ChooseSession(const LineSetting& setting, bool dropFileRead, bool dropFileSaysLocal) {
  if (setting.local) return {true, "TOCSINET_LINE=local"};
  bool lineNamed = setting.given && setting.kind != LineKind::Unusable;
  if (!dropFileRead && !lineNamed) {
    return {true, setting.given ? "no drop file; TOCSINET_LINE could not be used" : "no drop file"};
  }
  if (dropFileSaysLocal && !lineNamed) {
    return {false, "the drop file says local, but a BBS gives a door the caller on standard input and output; "
                   "TOCSINET_LINE=local for a local session"};
  }
  return {false, ""};
}

// An unusable or unset setting takes the fallback: the drop file's socket if there is one, else
// stdio. An explicit "stdio" reaches the last return and wins even over a valid handle.
LineSetting ChooseLine(const LineSetting& setting, int dropFileHandle, std::string& problem) {
  problem.clear();
  LineSetting fallback;
  if (dropFileHandle >= 0) {
    fallback.kind = LineKind::Socket;
    fallback.fd = dropFileHandle;
  }
  fallback.given = setting.given;
  if (setting.kind == LineKind::Unusable) {
    problem = setting.problem + "; using " + DescribeLine(fallback);
    return fallback;
  }
  if (!setting.given) return fallback;
  if (setting.kind == LineKind::Socket && setting.fd < 0) {
    // The handle is negative here, so the fallback is stdio.
    if (dropFileHandle < 0) {
      std::string word = setting.telnet ? "telnet" : "socket";
      problem = "TOCSINET_LINE=" + word + ": the drop file names no caller's socket (DOOR32.SYS line 2); name one as " +
                word + ":FD; using " + DescribeLine(fallback);
      return fallback;
    }
    // Copying the setting keeps its telnet flag, which the fallback lacks: "telnet" with handle 5
    // becomes telnet:5.
    LineSetting chosen = setting;
    chosen.fd = dropFileHandle;
    return chosen;
  }
  return setting;
}

std::string DescribeLine(const LineSetting& line) {
  const std::string plus = line.telnet ? "+telnet" : "";
  switch (line.kind) {
    case LineKind::Stdio:
      return "stdio";
    case LineKind::Socket:
      return std::string(line.telnet ? "telnet" : "socket") + (line.fd >= 0 ? ":" + std::to_string(line.fd) : "");
    case LineKind::Tty:
      return "tty:" + line.path;
    case LineKind::Connect:
      // A host containing a colon gets its brackets back, so "::1" and "2323" read
      // connect:[::1]:2323, a form ParseLineSetting accepts.
      return "connect" + plus + ":" + (line.host.find(':') != std::string::npos ? "[" + line.host + "]" : line.host) +
             ":" + line.port;
    case LineKind::Unix:
      return "unix" + plus + ":" + line.path;
    case LineKind::Unusable:
      break;
  }
  return "none";
}

namespace {

bool ParseCharsetWord(const std::string& word, Charset& charset) {
  if (word == "cp437") {
    charset = Charset::Cp437;
  } else if (word == "utf8" || word == "utf-8") {
    charset = Charset::Utf8;
  } else {
    return false;
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const std::string::size_type first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// keys=CHARSET,output=CHARSET, either way alone or both, each once.
bool ParseEachWay(const std::string& word, CallerCharset& charset) {
  bool keysNamed = false, outputNamed = false;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type comma = word.find(',', from);
    const std::string item = Trimmed(word.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    const std::string::size_type equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string way = Trimmed(item.substr(0, equals));
    bool& named = way == "keys" ? keysNamed : outputNamed;
    if ((way != "keys" && way != "output") || named) return false;
    named = true;
    if (!ParseCharsetWord(Trimmed(item.substr(equals + 1)), way == "keys" ? charset.keys : charset.output)) {
      return false;
    }
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

}  // namespace

CallerCharset ParseCallerCharset(const std::string& text, std::string& problem) {
  problem.clear();
  const std::string word = Trimmed(Lower(text));
  CallerCharset charset;
  if (word.empty()) return charset;
  Charset both = Charset::Cp437;
  if (ParseCharsetWord(word, both)) return CallerCharset{both, both};
  if (ParseEachWay(word, charset)) return charset;
  problem = "TOCSINET_CALLER_CHARSET=" + text +
            ": not a character set (use utf8, cp437, or each way as keys=utf8,output=cp437); using cp437";
  return CallerCharset{};
}

}  // namespace tocsinet
