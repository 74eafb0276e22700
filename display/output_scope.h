// The stereo output scope: 512 dots of the mono sum of each mixed block.
#pragma once
#include <array>
#include <cstdint>

#include "display/channel_scopes.h"

constexpr std::uint16_t OUTPUT_SCOPE_DOTS = 512;
constexpr std::uint16_t OUTPUT_SCOPE_TOP = 276;
constexpr std::uint16_t OUTPUT_SCOPE_LEFT = 64;

// Entry i: ScreenOffset of row 276 + floor(i*21/32) plus the window's
// first PixelGroup; a frame (b0, b1) uses entry ((b0>>1) + (b1>>1)) >> 1.
extern const ScopeRowTable OutputScopeRows;
extern std::array<std::uint16_t, OUTPUT_SCOPE_DOTS> OutputSavedPointList;

// `half`: BlockSize stereo frames; every SCOPE_FRAME_DISTANCE-th is drawn.
void DrawOutputScope(const std::uint8_t* half);
void ResetOutputScope();
