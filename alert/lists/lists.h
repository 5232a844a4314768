// The files the alert program decides from: the sysop's lists and the BBS's own files.
//
// Owns: the present-and-not-empty test every file passes before it is read, the caller as
// the BBS's DORINFO1.DEF gives it, the search of ALERT.LST (by items) and LAMER.LST (by
// lines), and the paging status of PAGESTAT.RA.
// Does not own: what the flow does with the answers (alert/program.cpp) or the
// configuration file (alert/config).
#pragma once

#include <cstdint>
#include <string>

// Answers of the readers. A file that the present test passed can still fail to be read
// (no read permission) or be shorter than the lines that are read.
constexpr int16_t kFileRead = 0;
constexpr int16_t kFileUnreadable = 1;
constexpr int16_t kFileTooShort = 2;

// Answers of CallerInList and ReadPageOff: yes, no, or the file could not be read.
constexpr int16_t kAnswerYes = 1;
constexpr int16_t kAnswerNo = 0;
constexpr int16_t kAnswerUnreadable = -1;

// How a list is searched: ALERT.LST by comma-separated items, LAMER.LST by whole lines.
enum ListReading : int16_t { kListByItems = 0, kListByLines = 1 };

// True when the file exists and holds text. A file with no bytes, or with nothing but
// end-of-file bytes (26), is deleted and answers false. A file whose first byte is 26 but
// which holds more after it answers false too (it has no text) and is left alone, so that
// nothing is lost. A missing file is never created, so a missing list needs no write access.
bool FilePresent(const std::string& dosName);

// The DOS name of a file in the BBS's folder: RA's value followed by a backslash and the
// name, with no separator added or removed.
std::string BbsFileName(const std::string& name);

// Reads lines 1 to 11 of DORINFO1.DEF in the BBS's folder into gAlert.bbsCaller: the alert
// name from lines 7 and 8 (upper-cased), the location (9) and the security level (11).
int16_t ReadBbsCaller();

// Whether the list holds the alert name or ALL (in any case).
int16_t CallerInList(const std::string& listName, ListReading reading, const std::string& alertName);

// Whether PAGESTAT.RA in the BBS's folder says the sysop is not to be paged (its first line
// is exactly "1" or "2").
int16_t ReadPageOff();
