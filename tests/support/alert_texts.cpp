// Owns: reading the alert program's caller texts.
#include "tests/support/alert_texts.h"

#include "tests/support/dropfile_fixtures.h"

// Reduces sent bytes to plain text, cuts that text after the processing line and builds a
// configuration file; CallerText goes first, since a colour sequence inside kProcessing would
// break the match.
std::string CallerText(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      // For ESC [0mHi, i moves to '0', stops at 'm', and the loop's step reaches 'H'. An
      // unfinished sequence swallows the rest.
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

std::string ConfigurationFileText(const std::string& noiseMaker) {
  return CrLfLines({"Tocsinet Version 1.10 Configuration File", "", noiseMaker, "", ";Leave First Line",
                    ";Leave Blank Line", ";External Noise Maker. INTERNAL=Use Internal Noise Maker",
                    ";Leave Blank Line"});
}
