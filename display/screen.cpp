#include "display/screen.h"

#include "app/program.h"
#include "app/text_output.h"
#include "platform/pc.h"

std::uint8_t SavedVideoMode = 0;
platform::FarPtr GraphicsFont;

namespace {
constexpr std::uint16_t BIOS_DATA = 0x40;
constexpr std::uint16_t BIOS_VIDEO_MODE = 0x49;
constexpr std::uint8_t MODE_VGA_640x480x16 = 0x12;
}  // namespace

void ScreenSetup() {
  SavedVideoMode = pc::Peek(BIOS_DATA, BIOS_VIDEO_MODE);
  if (!GraphicScreenOption()) {
    // Blank white-on-black rows, no mode change; then the banner.
    bios::ScrollUp(0, 0x0F, 0x0000, 0x184F);
    CursorColumn = 0;
    CursorRow = 0;
    PrintBanner();
    return;
  }
  bios::SetMode(MODE_VGA_640x480x16);
  GraphicTextPath = FLAG_SET;
}

void ScreenRestore() { bios::SetMode(SavedVideoMode); }
