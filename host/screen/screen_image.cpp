#include "host/screen/screen_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "platform/font8x8.h"
#include "platform/vga.h"

namespace host {

namespace {
// The CGA text colours.
constexpr std::uint32_t TEXT_COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Line segments up, down, left, right of CP437's box-drawing characters
// B3h-DAh: 0 none, 1 single, 2 double.
constexpr char BOX_SEGMENTS[][5] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020", "2010", "1020", "0110", "1001",
    "1011", "0111", "1101", "0011", "1111", "1102", "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222",
    "1022", "2011", "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101"};

std::array<std::uint8_t, 8> BoxGlyph(std::uint8_t code) {
  std::array<std::uint8_t, 8> g{};
  const char* seg = BOX_SEGMENTS[code - 0xB3];
  auto vertical = [&](char kind, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) g[static_cast<std::size_t>(y)] |= kind == '1' ? 0x10 : (kind == '2' ? 0x28 : 0);
  };
  auto horizontal = [&](char kind, std::uint8_t bits) {
    if (kind == '1') g[3] |= bits;
    if (kind == '2') {
      g[2] |= bits;
      g[4] |= bits;
    }
  };
  vertical(seg[0], 0, 3);
  vertical(seg[1], 3, 7);
  horizontal(seg[2], 0xF8);
  horizontal(seg[3], 0x1F);
  return g;
}

// The glyph for a character cell of the text screen: the ROM's 8x8 set for
// 00h-7Fh, drawn lines and umlauts for the upper half's characters that
// programs print most.
std::array<std::uint8_t, 8> TextGlyph(std::uint8_t code) {
  std::array<std::uint8_t, 8> g{};
  if (code >= 0xB3 && code <= 0xDA) return BoxGlyph(code);
  struct Umlaut {
    std::uint8_t code;
    char base;
  };
  static constexpr Umlaut UMLAUTS[] = {{0x81, 'u'}, {0x84, 'a'}, {0x94, 'o'}, {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}};
  for (const Umlaut& u : UMLAUTS) {
    if (u.code == code) {
      const auto base = platform::Font8x8Glyph(static_cast<std::uint8_t>(u.base));
      std::copy(base.begin(), base.end(), g.begin());
      g[0] = 0x6C;  // the two dots
      return g;
    }
  }
  if (code == 0xE1) code = 'B';  // sharp s
  const auto glyph = platform::Font8x8Glyph(code);
  std::copy(glyph.begin(), glyph.end(), g.begin());
  return g;
}

using Glyphs = std::array<std::array<std::uint8_t, 8>, 256>;

// Every character's glyph, made once: a picture of the screen looks up one
// per cell.
const Glyphs& TextGlyphs() {
  static const Glyphs glyphs = [] {
    Glyphs g{};
    for (int code = 0; code < 256; ++code) g[static_cast<std::size_t>(code)] = TextGlyph(static_cast<std::uint8_t>(code));
    return g;
  }();
  return glyphs;
}

// Four pixels of a glyph row at a time: each one's bit of the row picks the
// ink or the paper (a comparison gives each lane all ones or all zeros).
using Four = std::int32_t __attribute__((vector_size(16)));
constexpr Four LEFT_BITS = {0x80, 0x40, 0x20, 0x10};
constexpr Four RIGHT_BITS = {0x08, 0x04, 0x02, 0x01};

// Each glyph row is eight pixels wide and drawn on two lines of the picture.
ScreenImage TextImage(const platform::VideoBios& video) {
  ScreenImage image;
  image.width = platform::VideoBios::COLUMNS * 8;
  image.height = platform::VideoBios::ROWS * 16;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  const Glyphs& glyphs = TextGlyphs();
  const auto width = static_cast<std::size_t>(image.width);
  for (int row = 0; row < platform::VideoBios::ROWS; ++row) {
    for (int col = 0; col < platform::VideoBios::COLUMNS; ++col) {
      const std::uint8_t attr = video.AttrAt(row, col);
      const Four ink = Four{} + static_cast<std::int32_t>(TEXT_COLOURS[attr & 0x0F]);
      const Four paper = Four{} + static_cast<std::int32_t>(TEXT_COLOURS[(attr >> 4) & 0x07]);
      const auto& glyph = glyphs[video.CharAt(row, col)];
      std::uint32_t* cell = image.pixels.data() + static_cast<std::size_t>(row) * 16 * width + static_cast<std::size_t>(col) * 8;
      for (std::size_t y = 0; y < 8; ++y) {
        const Four bits = Four{} + glyph[y];
        const Four left = (bits & LEFT_BITS) != 0;
        const Four right = (bits & RIGHT_BITS) != 0;
        const Four pixels[2] = {(ink & left) | (paper & ~left), (ink & right) | (paper & ~right)};
        std::uint32_t* line = cell + 2 * y * width;
        std::memcpy(line, pixels, sizeof pixels);
        std::memcpy(line + width, pixels, sizeof pixels);
      }
    }
  }
  return image;
}
}  // namespace

ScreenImage CaptureScreen(platform::Machine& machine) {
  ScreenImage image;
  CaptureScreen(machine, image);
  return image;
}

namespace {
void Capture(platform::Machine& machine, ScreenImage& image, platform::Vga::Shown* shown) {
  platform::Vga* vga = machine.video.IsTextMode() ? nullptr : platform::FindVga(machine);
  if (!vga) {
    image = machine.video.IsTextMode() ? TextImage(machine.video) : ScreenImage{};
    if (shown) {
      shown->planes.clear();
      shown->converted.resize(static_cast<std::size_t>(image.height));
      std::iota(shown->converted.begin(), shown->converted.end(), 0);
    }
    return;
  }
  image.width = 640;
  image.height = 480;
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  if (shown) {
    vga->Render(image.pixels, *shown);
  } else {
    vga->Render(image.pixels);
  }
}
}  // namespace

void CaptureScreen(platform::Machine& machine, ScreenImage& image) { Capture(machine, image, nullptr); }

void CaptureScreen(platform::Machine& machine, ScreenImage& image, platform::Vga::Shown& shown) {
  Capture(machine, image, &shown);
}

}  // namespace host
