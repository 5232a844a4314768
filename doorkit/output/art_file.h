// Whole art files to the caller.
//
// Owns: SendArtFile, the file chosen by the caller's display mode and sent through the kit.
#pragma once

#include <cstdint>
#include <string>

namespace tocsinet {

// Sends a whole art file to the caller and the local screen, chosen by the caller's display
// mode: for an AVATAR caller NAME.AVT, else NAME.ANS, else NAME.ASC; an ANSI caller gets
// NAME.ANS, else NAME.ASC; a plain caller NAME.ASC. A name that has an extension is sent as it
// is, whatever the mode. The file ends at a byte 26 (where a SAUCE record begins). Names are
// found as every DOS name is (any case, `\` or `/`). Answers 1 when a file was sent, 0 when
// none was found or it could not be read.
int16_t SendArtFile(const std::string& name);

}  // namespace tocsinet
