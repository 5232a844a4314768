// Who may see the room in a browser: the secret token, the sessions it opens, the address
// listened on and the origin a page's WebSocket comes from.
//
// Owns: making the token (or reading it from the sysop's file), comparing a token without
// telling by its timing how much of it was right, the sessions (their ids, their end), the
// listening address as the sysop writes it ([ADDRESS:]PORT), whether that address is the
// machine's own loopback, and whether a request's Origin is the page this program served.
// Does not own: HTTP or WebSocket (web_server.cpp, through libwebsockets).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// A new secret: 32 random bytes as 64 hexadecimal digits; empty if the system gives none.
std::string MakeSecret();
// The token in path: its first line, blanks around it dropped. False, with why, when the
// file cannot be read, is empty, is shorter than 16 characters, or can be read by others
// than its owner and group (a secret anyone may read is none).
bool ReadTokenFile(const std::string& path, std::string& token, std::string& problem);
// Whether given is token, in a time that depends only on their lengths.
bool SameSecret(const std::string& given, const std::string& token);

// The sessions a right token opened, each ending kSessionSeconds after it began.
class WebSessions {
 public:
  static constexpr int64_t kSessionSeconds = 12 * 60 * 60;
  // A new session's id (a secret of its own: the cookie carries it, never the token).
  std::string Open(int64_t now);
  bool Valid(const std::string& id, int64_t now);
  void Close(const std::string& id) { ends_.erase(id); }

 private:
  std::map<std::string, int64_t> ends_;
};

// The cookie named name in a Cookie header's value, or empty.
std::string CookieValue(const std::string& header, const std::string& name);

struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};
// "[ADDRESS:]PORT", an IPv6 address in brackets ("[::1]:8437"); false, with why, otherwise.
bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& problem);
// Whether host is a loopback address (127.0.0.0/8, ::1) or "localhost".
bool IsLoopbackHost(const std::string& host);
// Whether a request's Host header names a loopback host ("127.0.0.1:8437", "localhost:8437",
// "[::1]:8437"): a server on loopback answers no other name, so a page of another site whose
// name has been pointed at 127.0.0.1 reaches nothing.
bool IsLoopbackHostHeader(const std::string& host);
// Whether a WebSocket's Origin header names the same scheme, host and port as the page's
// Host header: a page of another site may not open the room with the sysop's cookie.
bool OriginMatchesHost(const std::string& origin, const std::string& host, bool tls);
