// The node this door serves, as the host names it in the log and the sysop's room.
//
// Owns: the choice of the node's number: the -N option, else the drop file's node, else the
// process id.
// Does not own: the command line (host_options.h) or the drop file (the kit reads it).
#pragma once

#include <string>

namespace tocsinet {

// Whether a text is a node number: 1 to 9 digits, blanks around it allowed.
bool IsNodeNumber(const std::string& text);
// The node given on the command line (-N); it wins over the drop file's.
void SetNodeOption(const std::string& node);
// The node the drop file names; a text that is not a node number is not used.
void SetDropFileNode(const std::string& node);
// -N, else the drop file's node, else the process id: always digits only, so that it is
// safe in a file name.
std::string HostNode();

}  // namespace tocsinet
