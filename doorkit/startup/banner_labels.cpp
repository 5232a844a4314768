// Owns: the banner's terminal-mode and multitasker labels.
#include "doorkit/startup/banner_labels.h"

#include "lowlevel/multitasker/multitasker.h"

namespace tocsinet {

std::string ModeLabel(const std::string& graphics) {
  if (graphics == "0") return "(ASCII)";
  if (graphics == "1") return " (ANSI)";
  // Compared as text, character by character and then by length: "2", "9" and "2x" are
  // AVATAR, "10" and " 2" are not.
  if (graphics >= "2") return "  (AVT)";
  return {};
}

std::string MultitaskerLabel(int16_t kind) {
  switch (kind) {
    case kMultitaskerWindows: return " (WIN)";
    case kMultitaskerDesqview: return "  (DV)";
    case kMultitaskerDoubleDos: return "(DDOS)";
    case kMultitaskerPcMos: return " (PCM)";
    case kMultitaskerOs2: return "(OS/2)";
    default: return " (DOS)";
  }
}

void WriteBannerLabel(std::string& banner, int column, const std::string& label) {
  std::size_t start = static_cast<std::size_t>(column - 1);
  if (banner.size() < start + label.size()) banner.resize(start + label.size(), ' ');
  banner.replace(start, label.size(), label);
}

}  // namespace tocsinet
