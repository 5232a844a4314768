// Owns: the node's number for the log and the room.
#include "platform/host/host_node.h"

#include <unistd.h>

namespace tocsinet {

namespace {
// Never destroyed: a log line from a door's static destructor, after the kit has ended the
// door, still names the node.
std::string& NodeOption() {
  static std::string* node = new std::string;
  return *node;
}

std::string& DropFileNode() {
  static std::string* node = new std::string;
  return *node;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}
}  // namespace

bool IsNodeNumber(const std::string& text) {
  std::string digits = Trimmed(text);
  // Counted after trimming: " 12 " passes, "1 2" fails on its inner blank.
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void SetNodeOption(const std::string& node) { NodeOption() = IsNodeNumber(node) ? Trimmed(node) : ""; }

void SetDropFileNode(const std::string& node) { DropFileNode() = IsNodeNumber(node) ? Trimmed(node) : ""; }

std::string HostNode() {
  if (!NodeOption().empty()) return NodeOption();
  if (!DropFileNode().empty()) return DropFileNode();
  return std::to_string(getpid());
}

}  // namespace tocsinet
