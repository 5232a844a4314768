// The alert program as its caller reads it, for the tests of its flow and of the binary.
//
// Owns: the texts the program shows a caller, the sent bytes reduced to what a terminal shows
// as text, and the part of that text after the processing line. Does not own: the program's
// own copies of the texts (the tests keep theirs, so a changed text fails them).
#pragma once

#include <string>

inline const std::string kBullet = "\xFE ";
inline const std::string kProcessing = kBullet + "Processing, Please Wait...\r\n\r\n";
inline const std::string kCallerLines =
    "Name Of User On-Line.......: JOHN SMITH\r\n"
    "User's Security Level......: 100\r\n"
    "User's Location............: Springfield\r\n"
    "\r\n";
inline const std::string kAlerting = kBullet + "Alerting The Sysop Of Your Presence...\r\n";
inline const std::string kReturning = kBullet + "Returning To The BBS.. Please Wait!\r\n";
inline const std::string kWarning = "** Blacklisted User On-Line! **\r\n\r\nName: JOHN SMITH\r\n\r\n";

// TOCSINET.CFG as the configuration program writes it, with the noise maker given.
std::string ConfigurationFileText(const std::string& noiseMaker);

// What the caller's terminal shows as text: the bytes sent without the colour and cursor
// sequences and form feeds.
std::string CallerText(const std::string& sent);

// The caller's text after "Processing, Please Wait..." and its empty line; without that
// line, the whole text marked so.
std::string TextAfterProcessing(const std::string& callerText);
