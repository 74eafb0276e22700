// All text goes through PrintString with its own 80x25 cursor: through the
// BIOS on the text screen, as 8x8 glyphs on the graphic screen.
#pragma once
#include <cstdint>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr std::uint8_t ATTR_LIGHT_RED = 0x0C;
constexpr std::uint8_t ATTR_YELLOW = 0x0E;

extern std::uint16_t CursorColumn;
extern std::uint16_t CursorRow;
extern std::uint8_t TextAttribute;
extern std::uint8_t GlyphTransparent;
// Set by the screen set-up once the graphic screen is on.
extern std::uint8_t GraphicTextPath;
extern const char HexDigits[16];

void PrintString(const std::uint8_t* text);
void PrintHexByte(std::uint8_t value);
void DrawGlyph(std::uint8_t character);
void PrintBanner();
