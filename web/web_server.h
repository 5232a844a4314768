// tocsinet-sysop --web: the sysop's room as a web page, served by libwebsockets.
//
// Owns: the settings (address, token file, TLS certificate and key, the page's folder), the
// refusal of an address off the machine without TLS, the address and token printed for the
// sysop, the login (token in, session cookie out), the page's files for a session only, and
// the WebSocket a page talks to the room on (its Origin and session checked, its messages:
// the table, the attached node's screen, the tones and alarms out; attach and keys in).
// Does not own: the room's links (web_room.h) or who may log in (web_access.h).
#pragma once

#include <string>

struct WebSettings {
  std::string address;    // [ADDRESS:]PORT as given to --web
  std::string tokenFile;  // TOCSINET_WEB_TOKEN_FILE: the token, else one made at start
  std::string certificate, key;  // TOCSINET_WEB_CERT, TOCSINET_WEB_KEY: PEM files for TLS
  std::string pages;      // TOCSINET_WEB_PAGES: the page's files, else those installed
};

// The settings from the environment, with address from the command line.
WebSettings WebSettingsFromEnvironment(const std::string& address);
// Serves the room in folder until SIGINT, SIGTERM or SIGHUP; answers the exit status (a
// setting that cannot be used is said on standard error, status 1).
int RunWebRoom(const WebSettings& settings, const std::string& folder);
