// Owns: reading the alert program's caller texts.
#include "tests/support/alert_texts.h"

std::string CallerText(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && !((sent[i] >= 'A' && sent[i] <= 'Z') || (sent[i] >= 'a' && sent[i] <= 'z'))) ++i;
      continue;
    }
    if (sent[i] == '\x0C') continue;
    text += sent[i];
  }
  return text;
}

std::string TextAfterProcessing(const std::string& callerText) {
  std::size_t at = callerText.find(kProcessing);
  if (at == std::string::npos) return "(no processing line) " + callerText;
  return callerText.substr(at + kProcessing.size());
}
