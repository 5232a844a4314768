// Owns: the token, the sessions, the listening address and the origin check.
#include "web/web_access.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>

// Makes and checks the secrets that admit a browser, and judges the addresses and request headers
// around them. MakeSecret supplies the ids WebSessions hands out, and both a given token and a
// session id are compared through SameSecret. The header checks work on plain strings and keep no
// state; only WebSessions remembers anything between calls. Times are passed in by the caller, in
// seconds.
std::string MakeSecret() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may give fewer bytes than asked for, so the loop goes on from what it has.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return "";
    got += static_cast<std::size_t>(n);
  }
  std::string text;
  char hex[3];
  for (unsigned char byte : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

bool ReadTokenFile(const std::string& path, std::string& token, std::string& problem) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    problem = "the token file " + path + " cannot be read";
    return false;
  }
  // Only the read bit for others is tested: 0640 passes, 0644 is refused.
  if ((st.st_mode & S_IROTH) != 0) {
    problem = "the token file " + path + " can be read by anyone: make it chmod 0600 (or 0640)";
    return false;
  }
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) {
    problem = "the token file " + path + " cannot be read";
    return false;
  }
  std::size_t start = line.find_first_not_of(" \t\r");
  std::size_t end = line.find_last_not_of(" \t\r");
  // A line of blanks alone becomes an empty token, which the length test below refuses. The
  // caller's token is overwritten even then.
  token = start == std::string::npos ? "" : line.substr(start, end - start + 1);
  if (token.size() < 16) {
    problem = "the token in " + path + " is shorter than 16 characters";
    return false;
  }
  return true;
}

bool SameSecret(const std::string& given, const std::string& token) {
  unsigned char differ = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Differences are gathered without leaving early. The modulo keeps the index inside a token
    // shorter than given; an empty one is read at its terminator and refused at the end.
    differ |= static_cast<unsigned char>(given[i] ^ token[i % (token.empty() ? 1 : token.size())]);
  }
  return differ == 0 && !token.empty();
}

std::string WebSessions::Open(int64_t now) {
  // Ended sessions are dropped only here, so Valid must still check the end itself.
  for (auto it = ends_.begin(); it != ends_.end();) it = it->second <= now ? ends_.erase(it) : std::next(it);
  std::string id = MakeSecret();
  if (!id.empty()) ends_[id] = now + kSessionSeconds;
  return id;
}

bool WebSessions::Valid(const std::string& id, int64_t now) {
  if (id.empty()) return false;
  // Every id is tried through SameSecret instead of the map's own lookup, whose ordering
  // comparisons stop at the first difference.
  for (const auto& [known, end] : ends_) {
    // A session opened at 1000 ends at 44200: valid at 44199, no longer at 44200.
    if (SameSecret(id, known)) return end > now;
  }
  return false;
}

std::string CookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    std::size_t equals = pair.find('=');
    // Only the first '=' divides name from value: in "a=1; id=x=y", the cookie id gives "x=y".
    if (equals != std::string::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    at = end;
  }
  return "";
}

bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& problem) {
  std::string host = "127.0.0.1", port = text;
  if (!text.empty() && text[0] == '[') {
    // "[::1]:8437" has "]:" at 4, giving host "::1" and port "8437".
    std::size_t close = text.find("]:");
    if (close == std::string::npos) {
      problem = "an IPv6 address is written [ADDRESS]:PORT, not " + text;
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // Five digits at most keep std::stoi from overflowing; 99999 still fails the range test.
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits || std::stoi(port) > 65535 || host.empty()) {
    problem = "--web takes [ADDRESS:]PORT (a port from 0 to 65535), not " + text;
    return false;
  }
  address.host = host;
  address.port = std::stoi(port);
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool OriginMatchesHost(const std::string& origin, const std::string& host, bool tls) {
  if (host.empty()) return false;
  return origin == std::string(tls ? "https://" : "http://") + host;
}

bool IsLoopbackHostHeader(const std::string& host) {
  std::string name = host;
  // Brackets come off first, since the colons inside an IPv6 address would be taken for the
  // port's.
  if (!name.empty() && name[0] == '[') {
    std::size_t close = name.find(']');
    if (close == std::string::npos) return false;
    name = name.substr(1, close - 1);
  } else if (std::size_t colon = name.rfind(':'); colon != std::string::npos) {
    name = name.substr(0, colon);
  }
  return IsLoopbackHost(name);
}
