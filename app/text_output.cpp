/*
 * Prints text up to its "$" at the shared TextCursor, which callers place beforehand and which
 * moves on with each character. The BIOS and glyph paths share the same wrapping and scrolling.
 * PrintHexByte builds a short string and takes the same way.
 */
#include "app/text_output.h"

#include "app/messages.h"
#include "platform/pc.h"

TextCursorRecord TextCursor = TEXT_CURSOR_START;
const char HexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

static std::uint8_t HexBuffer[3];

static void ScrollTextWindow() {
  // Rows 0-24, columns 0-79 up one line; the new line takes TextAttribute.
  bios::ScrollUp(1, TextCursor.TextAttribute, 0x0000, 0x184F);
}

static void NextRow() {
  TextCursor.CursorRow = static_cast<std::uint16_t>(TextCursor.CursorRow + 1);
  if (TextCursor.CursorRow >= TEXT_ROWS) {
    TextCursor.CursorRow = TEXT_ROWS - 1;
    ScrollTextWindow();
  }
}

void PrintString(const std::uint8_t* text) {
  const std::uint8_t* p = text;
  // Testing for "$" first keeps the prefix check from reading past the end of an empty text.
  if (p[0] != '$' && p[1] == '%' && p[2] == 'a') p += 3;
  for (;; ++p) {
    const std::uint8_t c = *p;
    if (c == '$') return;
    if (c == 0x0D) {
      TextCursor.CursorColumn = 0;
      continue;
    }
    if (c == 0x0A) {
      NextRow();
      continue;
    }
    if (TextCursor.GraphicTextPath) {
      DrawGlyph(c);
    } else {
      // The BIOS writes the character without moving its cursor, so it is placed anew each time.
      bios::SetCursor(0, static_cast<std::uint8_t>(TextCursor.CursorRow),
                      static_cast<std::uint8_t>(TextCursor.CursorColumn));
      bios::WriteCharAttr(c, 0, TextCursor.TextAttribute, 1);
    }
    TextCursor.CursorColumn = static_cast<std::uint16_t>(TextCursor.CursorColumn + 1);
    // The wrap comes right after column 79, so CR LF behind 80 characters leaves an empty row, but
    // behind 79 it does not.
    if (TextCursor.CursorColumn >= TEXT_COLUMNS) {
      TextCursor.CursorColumn = 0;
      NextRow();
    }
  }
}

// For example, 0x4B becomes "4b$".
void PrintHexByte(std::uint8_t value) {
  HexBuffer[0] = static_cast<std::uint8_t>(HexDigits[value >> 4]);
  HexBuffer[1] = static_cast<std::uint8_t>(HexDigits[value & 0x0F]);
  HexBuffer[2] = '$';
  PrintString(HexBuffer);
}

void PrintBanner() { PrintString(BannerText); }
