// All text goes through PrintString with its own 80x25 cursor: through the
// BIOS on the text screen, as 8x8 glyphs on the graphic screen.
#pragma once
#include <cstdint>

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr std::uint8_t ATTR_LIGHT_RED = 0x0C;
constexpr std::uint8_t ATTR_YELLOW = 0x0E;
// The graphic screen's row of position numbers: song length, order and row.
constexpr std::uint16_t POSITION_TEXT_ROW = 15;
constexpr std::uint16_t SONG_LENGTH_TEXT_COLUMN = 22;
constexpr std::uint16_t ORDER_TEXT_COLUMN = 47;
constexpr std::uint16_t ROW_TEXT_COLUMN = 67;

struct TextCursorRecord {
  std::uint16_t CursorColumn;
  std::uint16_t CursorRow;
  std::uint8_t TextAttribute;
  std::uint8_t GlyphTransparent;
  // Set by the screen set-up once the graphic screen is on.
  std::uint8_t GraphicTextPath;
};
constexpr TextCursorRecord TEXT_CURSOR_START = {
    .CursorColumn = 0,
    .CursorRow = 0,
    .TextAttribute = ATTR_LIGHT_RED,
    .GlyphTransparent = 0xFF,
    .GraphicTextPath = 0,
};
extern TextCursorRecord TextCursor;
extern const char HexDigits[16];

void PrintString(const std::uint8_t* text);
void PrintHexByte(std::uint8_t value);
void DrawGlyph(std::uint8_t character);
void PrintBanner();
