// The card's PCM output engine: format, timers, interrupt handler and the
// trampoline into the replay.
#pragma once
#include <cstdint>

constexpr std::uint16_t PCM_REFUSED = 0xFFFF;

std::uint16_t PcmStart();
