// The configuration file and the configuration program.
//
// Owns: TOCSINET.CFG's eight lines, the dialogue that asks the sysop for the noise maker,
// and the check that the file written can be read back.
// Does not own: reading the file in the alert run (alert/program.cpp).
#pragma once

#include <string>

// The file's contents for a noise maker, line 3 as given.
std::string ConfigurationText(const std::string& noiseMaker);

// Asks for the noise maker at the local console and writes TOCSINET.CFG. Without a console
// it says so and ends the session, writing nothing.
void RunConfigurationProgram();
