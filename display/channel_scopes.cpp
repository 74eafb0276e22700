/*
 * Draws one channel's waveform as 256 dots on planar VGA memory. A table built at compile time
 * turns sample values into row offsets. Each call first erases the offsets recorded by the
 * previous call, then plots the new dots in eight passes and overwrites the record, so every
 * window needs its own list.
 */
#include "display/channel_scopes.h"

#include "app/build_config.h"
#include "display/vga_registers.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t GROUPS_PER_WINDOW = 16;
constexpr int PIXELS_PER_GROUP = 8;

constexpr ScopeRowTable BuildChannelScopeRows() {
  ScopeRowTable t{};
  for (int i = 0; i < SCOPE_ROW_ENTRIES; ++i)
    t.row[i] = static_cast<std::uint16_t>((CHANNEL_SCOPE_TOP + i * 53 / 64) * SCREEN_ROW_BYTES);
  return t;
}

}  // namespace

const std::uint16_t ChannelScopeLeft[CHANNEL_COUNT] = {8, 168, 344, 504};
// All zeros at start, so a window's first erase touches only the PixelGroup at offset 0.
std::array<ScopePointList, CHANNEL_COUNT> SavedPointList = {};
constinit const ScopeRowTable ChannelScopeRows = BuildChannelScopeRows();

void SetEraseState() {
  SetGraphicsRegister(GRAPHICS_MODE, 0);
  SetGraphicsRegister(GRAPHICS_ENABLE_SET_RESET, 0x0F);
  SetGraphicsRegister(GRAPHICS_SET_RESET, COLOUR_BACKGROUND);
}

void SetDrawState() {
  SetGraphicsRegister(GRAPHICS_MODE, 2);
  SetGraphicsRegister(GRAPHICS_ENABLE_SET_RESET, 0);
}

// The full bit mask matters to the next erase: SetEraseState does not set it, and a leftover
// single-bit mask would clear one column per group.
void SetEndState() {
  SetGraphicsRegister(GRAPHICS_MODE, 0);
  SetGraphicsRegister(GRAPHICS_BIT_MASK, 0xFF);
  SetGraphicsRegister(GRAPHICS_ENABLE_SET_RESET, 0);
}

void EraseSavedPoints(const std::uint16_t* list, std::uint16_t length) {
  pc::PokeEach(VIDEO_SEGMENT, list, length, 0);
}

// Dot k sits in column left + k/2, so the 32 dots of pixel position `bit`
// within their groups are k = 16g + 2*bit and 16g + 2*bit + 1: one bit mask
// for each of the eight passes.
void DrawChannelScope(const std::uint8_t* samples, std::uint16_t left, std::uint16_t* saved) {
  SetEraseState();
  EraseSavedPoints(saved, CHANNEL_SCOPE_DOTS);
  SetDrawState();
  const std::uint16_t* const rows = ChannelScopeRows.row;
  for (int bit = 0; bit < PIXELS_PER_GROUP; ++bit) {
    SetGraphicsRegister(GRAPHICS_BIT_MASK, static_cast<std::uint8_t>(0x80 >> bit));
    const std::uint8_t* s = samples + 2 * bit * SCOPE_SAMPLE_DISTANCE;
    std::uint16_t* dot = saved + 2 * bit;
    // Exact only because every left edge is a multiple of 8.
    std::uint16_t group = left / PIXELS_PER_GROUP;
    // The pass's dots in drawing order: two of each group.
    std::uint16_t pass[2 * GROUPS_PER_WINDOW];
    for (std::uint16_t g = 0; g < GROUPS_PER_WINDOW; ++g, ++group) {
      // Halving keeps the index within the 128 rows. For bit 3, g 2 these are dots 38 and 39, both
      // in column left + 19.
      dot[0] = static_cast<std::uint16_t>(rows[s[0] >> 1] + group);
      dot[1] = static_cast<std::uint16_t>(rows[s[SCOPE_SAMPLE_DISTANCE] >> 1] + group);
      pass[2 * g] = dot[0];
      pass[2 * g + 1] = dot[1];
      s += 16 * SCOPE_SAMPLE_DISTANCE;
      dot += 16;
    }
    PlotDots(pass, 2 * GROUPS_PER_WINDOW);
  }
  SetEndState();
}

void ResetChannelScopes() { SavedPointList = {}; }
