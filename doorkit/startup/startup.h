// Kit start-up and the input purge.
//
// Owns: KitStartup's order (tables, screen memory, emulator, FOSSIL probe, the line, the
// clock, the first status line, the cleared screens) and PurgeInput.
#pragma once

#include <cstdint>

#include "doorkit/state/kit_state.h"

namespace tocsinet {

void KitStartup(const KitMessages& messages, const KitSettings& settings, int16_t& commMode,
                int16_t handshake, int16_t& irq);
void PurgeInput();

}  // namespace tocsinet
