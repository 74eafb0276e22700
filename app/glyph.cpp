// Text on the graphic screen: one 8x8 glyph from the BIOS character set,
// painted through the VGA latches so that only its pixels change.
#include "app/text_output.h"
#include "display/screen.h"
#include "platform/pc.h"

namespace {
constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr std::uint16_t GC_INDEX = 0x3CE;
constexpr std::uint16_t GC_DATA = 0x3CF;
constexpr std::uint8_t GC_MODE = 5;
constexpr std::uint8_t GC_BIT_MASK = 8;

void SetGraphicsRegister(std::uint8_t index, std::uint8_t value) {
  pc::Out(GC_INDEX, index);
  pc::Out(GC_DATA, value);
}

// In write mode 2 the written byte's low four bits colour the pixels of the
// bit mask; the other pixels keep what the read put into the latches.
void PaintGlyphRows(std::uint16_t screen, std::uint16_t glyph, std::uint8_t colour, bool inverted) {
  for (int row = 0; row < 8; ++row) {
    std::uint8_t bits = pc::Peek(ScreenState.GraphicsFont.segment, static_cast<std::uint16_t>(glyph + row));
    if (inverted) bits = static_cast<std::uint8_t>(~bits);
    SetGraphicsRegister(GC_BIT_MASK, bits);
    (void)pc::Peek(VIDEO_SEGMENT, screen);
    pc::Poke(VIDEO_SEGMENT, screen, colour);
    screen = static_cast<std::uint16_t>(screen + 80);
  }
}
}  // namespace

void DrawGlyph(std::uint8_t character) {
  const auto screen = static_cast<std::uint16_t>(TextCursor.CursorRow * 640 + TextCursor.CursorColumn);
  const auto glyph = static_cast<std::uint16_t>(ScreenState.GraphicsFont.offset + 8 * character);
  SetGraphicsRegister(GC_MODE, 2);
  PaintGlyphRows(screen, glyph, TextCursor.TextAttribute, false);
  if (!TextCursor.GlyphTransparent) PaintGlyphRows(screen, glyph, 0, true);
  SetGraphicsRegister(GC_MODE, 0);
  SetGraphicsRegister(GC_BIT_MASK, 0xFF);
}
