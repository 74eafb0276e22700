/*
 * Picks the text or graphic screen at the start and sets the earlier video mode again at the end.
 * ScreenSetup has to run before ScreenRestore, which would otherwise set mode 0 from the start
 * state.
 */
#include "display/screen.h"

#include "app/program.h"
#include "app/text_output.h"
#include "display/picture.h"
#include "platform/pc.h"
#include "platform/pc_video.h"

ScreenStateRecord ScreenState = SCREEN_STATE_START;

namespace {
constexpr std::uint16_t BIOS_DATA = 0x40;
constexpr std::uint16_t BIOS_VIDEO_MODE = 0x49;
constexpr std::uint8_t MODE_VGA_640x480x16 = 0x12;
constexpr std::uint8_t FONT_ROM_8X8 = 3;      // BH of AX=1130h: characters 0-127
constexpr std::uint8_t CHARSET_ROWS_IN_DL = 0;  // BL of AX=1123h
constexpr std::uint8_t CHARSET_ROWS = 8;
}  // namespace

void ScreenSetup() {
  // Read before SetMode, because the BIOS replaces this byte when the mode changes.
  ScreenState.SavedVideoMode = pc::Peek(BIOS_DATA, BIOS_VIDEO_MODE);
  if (!GraphicScreenOption()) {
    // Blank white-on-black rows, no mode change; then the banner.
    bios::ScrollUp(0, 0x0F, 0x0000, 0x184F);
    TextCursor.CursorColumn = 0;
    TextCursor.CursorRow = 0;
    PrintBanner();
    return;
  }
  bios::SetMode(MODE_VGA_640x480x16);
  ScreenState.GraphicsFont = bios::GetFontInfo(FONT_ROM_8X8);
  bios::SetGraphicCharset8x8(CHARSET_ROWS_IN_DL, CHARSET_ROWS);
  // Setting the mode clears video memory and reloads the palette, so the picture can only come
  // after it.
  ShowTitlePicture();
  TextCursor.GraphicTextPath = FLAG_SET;
}

void ScreenRestore() { bios::SetMode(ScreenState.SavedVideoMode); }
