/*
 * Draws the machine's current screen into a pixel array: text cells through the 8x8 font, graphics
 * through the VGA's own renderer.
 */
#include "host/screen_image.h"

#include "platform/font8x8.h"
#include "platform/vga.h"

namespace host {

namespace {
// The CGA text colours.
constexpr std::uint32_t TEXT_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

ScreenImage TextImage(const platform::VideoBios& video) {
  ScreenImage image;
  image.width = platform::VideoBios::COLUMNS * 8;
  image.height = platform::VideoBios::ROWS * 16;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int row = 0; row < platform::VideoBios::ROWS; ++row) {
    for (int col = 0; col < platform::VideoBios::COLUMNS; ++col) {
      const std::uint8_t ch = video.CharAt(row, col);
      const std::uint8_t attr = video.AttrAt(row, col);
      const auto glyph = platform::Font8x8Glyph(ch);
      for (int y = 0; y < 16; ++y) {
        // Halving y draws each of the 8 glyph rows twice to fill 16 lines: y = 6 and y = 7 both
        // use row 3.
        const std::uint8_t bits = glyph[static_cast<std::size_t>(y / 2)];
        for (int x = 0; x < 8; ++x) {
          const bool on = bits & (0x80 >> x);
          // The low four attribute bits pick the ink and bits 4 to 6 the paper: 0x1F gives colour
          // 15 on colour 1. Bit 7 has no effect here.
          image.pixels[static_cast<std::size_t>((row * 16 + y) * image.width + col * 8 + x)] =
              TEXT_COLOURS[on ? (attr & 0x0F) : ((attr >> 4) & 0x07)];
        }
      }
    }
  }
  return image;
}
}  // namespace

ScreenImage CaptureScreen(platform::Machine& machine) {
  if (machine.video.IsTextMode()) return TextImage(machine.video);
  ScreenImage image;
  // In a graphic mode without a VGA the image stays 0 by 0 with no pixels.
  if (platform::Vga* vga = platform::FindVga(machine)) {
    image.width = 640;
    image.height = 480;
    image.pixels = vga->Render();
  }
  return image;
}

}  // namespace host
