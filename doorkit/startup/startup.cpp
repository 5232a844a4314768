// Owns: kit start-up (placeholder until the session start lands).
#include "doorkit/startup/startup.h"

void KitStartup(const KitMessages& messages, const KitSettings& settings, int16_t& commMode,
                int16_t, int16_t&) {
  gKit.messages = messages;
  gKit.settings = settings;
  commMode = kCommLocal;
}
void PurgeInput() {}
