#include "platform/font8x8.h"

namespace platform {

namespace {
// A few spot checks that the drawing and the bit order agree.
static_assert(FONT_8X8[' ' * 8] == 0x00);
static_assert(FONT_8X8['A' * 8] == 0x30 && FONT_8X8['A' * 8 + 4] == 0xFC);
static_assert(FONT_8X8['_' * 8 + 7] == 0xFE);

constexpr std::array<std::uint8_t, 8> BLANK{};
}  // namespace

std::span<const std::uint8_t, 8> Font8x8Glyph(std::uint8_t code) {
  if (code >= 128) return std::span<const std::uint8_t, 8>(BLANK);
  return std::span<const std::uint8_t, 8>(FONT_8X8.data() + code * 8, 8);
}

}  // namespace platform
