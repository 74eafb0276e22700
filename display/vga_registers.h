// The VGA registers and the screen geometry the display routines share:
// mode 12h, four planes of 80 bytes per row behind segment A000h.
#pragma once
#include <cstdint>

#include "platform/pc.h"

constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr std::uint16_t SCREEN_ROW_BYTES = 80;
constexpr std::uint16_t SCREEN_ROWS = 480;
constexpr std::uint16_t VISIBLE_SCREEN_BYTES = SCREEN_ROW_BYTES * SCREEN_ROWS;  // offsets 0 ... 38399

constexpr std::uint16_t SEQUENCER_INDEX_PORT = 0x3C4;
constexpr std::uint16_t SEQUENCER_DATA_PORT = 0x3C5;
constexpr std::uint16_t GRAPHICS_INDEX_PORT = 0x3CE;
constexpr std::uint16_t GRAPHICS_DATA_PORT = 0x3CF;

constexpr std::uint8_t SEQUENCER_MAP_MASK = 2;
constexpr std::uint8_t GRAPHICS_SET_RESET = 0;
constexpr std::uint8_t GRAPHICS_ENABLE_SET_RESET = 1;
constexpr std::uint8_t GRAPHICS_READ_MAP = 4;
constexpr std::uint8_t GRAPHICS_MODE = 5;
constexpr std::uint8_t GRAPHICS_BIT_MASK = 8;

constexpr std::uint8_t COLOUR_BACKGROUND = 0;
constexpr std::uint8_t COLOUR_TRACE = 15;

// The byte of a plane that holds pixel (x, y), with seven neighbours.
constexpr std::uint16_t ScreenOffset(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(y * SCREEN_ROW_BYTES + x / 8);
}

inline void SetGraphicsRegister(std::uint8_t index, std::uint8_t value) {
  pc::Out(GRAPHICS_INDEX_PORT, index);
  pc::Out(GRAPHICS_DATA_PORT, value);
}

inline void SetMapMask(std::uint8_t planes) {
  pc::Out(SEQUENCER_INDEX_PORT, SEQUENCER_MAP_MASK);
  pc::Out(SEQUENCER_DATA_PORT, planes);
}

// A dot in colour 15 at the pixel the bit mask selects (in write mode 2) at
// each listed offset, in list order: the read before each write loads the
// latches, so the other seven pixels keep their colours.
inline void PlotDots(const std::uint16_t* offsets, std::uint16_t count) {
  pc::PeekPokeEach(VIDEO_SEGMENT, offsets, count, COLOUR_TRACE);
}
