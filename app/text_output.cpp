#include "app/text_output.h"

#include "app/messages.h"
#include "platform/pc.h"

std::uint16_t CursorColumn = 0;
std::uint16_t CursorRow = 0;
std::uint8_t TextAttribute = ATTR_LIGHT_RED;
std::uint8_t GlyphTransparent = 0xFF;
std::uint8_t GraphicTextPath = 0;
const char HexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

static std::uint8_t HexBuffer[3];

static void ScrollTextWindow() {
  // Rows 0-24, columns 0-79 up one line; the new line takes TextAttribute.
  bios::ScrollUp(1, TextAttribute, 0x0000, 0x184F);
}

static void NextRow() {
  CursorRow = static_cast<std::uint16_t>(CursorRow + 1);
  if (CursorRow >= TEXT_ROWS) {
    CursorRow = TEXT_ROWS - 1;
    ScrollTextWindow();
  }
}

void PrintString(const std::uint8_t* text) {
  const std::uint8_t* p = text;
  if (p[0] != '$' && p[1] == '%' && p[2] == 'a') p += 3;
  for (;; ++p) {
    const std::uint8_t c = *p;
    if (c == '$') return;
    if (c == 0x0D) {
      CursorColumn = 0;
      continue;
    }
    if (c == 0x0A) {
      NextRow();
      continue;
    }
    if (GraphicTextPath) {
      DrawGlyph(c);
    } else {
      bios::SetCursor(0, static_cast<std::uint8_t>(CursorRow), static_cast<std::uint8_t>(CursorColumn));
      bios::WriteCharAttr(c, 0, TextAttribute, 1);
    }
    CursorColumn = static_cast<std::uint16_t>(CursorColumn + 1);
    if (CursorColumn >= TEXT_COLUMNS) {
      CursorColumn = 0;
      NextRow();
    }
  }
}

void PrintHexByte(std::uint8_t value) {
  HexBuffer[0] = static_cast<std::uint8_t>(HexDigits[value >> 4]);
  HexBuffer[1] = static_cast<std::uint8_t>(HexDigits[value & 0x0F]);
  HexBuffer[2] = '$';
  PrintString(HexBuffer);
}

void PrintBanner() { PrintString(BannerText); }
