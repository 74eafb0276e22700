// The effect numbers of a pattern cell (the low nibble of its third byte):
// the loader limits their parameters, the replay carries them out.
#pragma once
#include <cstdint>

constexpr std::uint8_t EFFECT_ARPEGGIO = 0x0;
constexpr std::uint8_t EFFECT_SLIDE_UP = 0x1;
constexpr std::uint8_t EFFECT_SLIDE_DOWN = 0x2;
constexpr std::uint8_t EFFECT_VOLUME_SLIDE = 0xA;
constexpr std::uint8_t EFFECT_POSITION_JUMP = 0xB;
constexpr std::uint8_t EFFECT_SET_VOLUME = 0xC;
constexpr std::uint8_t EFFECT_PATTERN_BREAK = 0xD;
constexpr std::uint8_t EFFECT_SET_SPEED = 0xF;
constexpr std::uint8_t EFFECT_NUMBER_MASK = 0x0F;
