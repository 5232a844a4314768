// The drop files the tests hand the door, as a BBS writes them.
//
// Owns: the texts of DOOR.SYS, DORINFO1.DEF and DOOR32.SYS for the tests' caller (John Smith
// of Springfield, security level 100, 60 minutes left, on COM1 at 38400 baud), and CR LF
// line joining. Does not own: where the files go (the tests write them).
#pragma once

#include <initializer_list>
#include <string>

// Lines joined by CR LF, each ended by one: the way the BBSes write their files.
std::string CrLfLines(std::initializer_list<std::string> lines);

// A DOOR.SYS of 36 lines with the graphics field (line 20) and the port (line 1; "COM0:" for
// a local session) given.
std::string DoorSysText(const std::string& graphics = "GR", const std::string& port = "COM1:");

// The DOOR.SYS of DoorSysText() with the caller's minutes left (line 19) given instead of 60.
std::string DoorSysWithMinutesLeft(const std::string& minutes);

// A DORINFO1.DEF with the graphics field (line 10) and the port (line 4, COMn) given.
std::string DorinfoText(const std::string& graphics = "1", const std::string& port = "1");

// A telnet caller's DOOR32.SYS: comm type 2, the socket's handle on line 2.
std::string Door32SysText(int handle);
