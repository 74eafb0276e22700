#include "platform/bios_graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/font8x8.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace platform {

namespace {
constexpr std::uint16_t BDA = 0x40;
constexpr std::uint16_t BDA_COLUMNS = 0x4A;
constexpr std::uint16_t BDA_ROWS_MINUS_ONE = 0x84;
constexpr std::uint16_t BDA_CHAR_HEIGHT = 0x85;

constexpr std::uint8_t FUNCTION_NONE = 0x00;
constexpr std::uint8_t FUNCTION_XOR = 0x18;
constexpr std::uint8_t XOR_ATTRIBUTE = 0x80;

constexpr std::size_t FONT_8X8_SIZE = 256 * 8;
constexpr std::size_t FONT_8X16_SIZE = 256 * 16;

}  // namespace

VgaBios::VgaBios(Memory& memory, Vga& vga) : memory_(memory), vga_(vga) {}

void VgaBios::PlaceFonts() {
  std::uint8_t* small = memory_.Span(FONT_SEGMENT, FONT_8X8_OFFSET, FONT_8X8_SIZE);
  std::uint8_t* tall = memory_.Span(FONT_SEGMENT, FONT_8X16_OFFSET, FONT_8X16_SIZE);
  std::memset(small, 0, FONT_8X8_SIZE);
  std::memcpy(small, FONT_8X8.data(), FONT_8X8.size());
  for (std::size_t row = 0; row < FONT_8X8_SIZE; ++row) tall[2 * row] = tall[2 * row + 1] = small[row];
  memory_.WriteFar(0, GRAPHIC_FONT_VECTOR * 4, FarPtr{FONT_8X8_OFFSET, FONT_SEGMENT});
  memory_.WriteFar(0, UPPER_8X8_VECTOR * 4, FarPtr{FONT_8X8_OFFSET + 128 * 8, FONT_SEGMENT});
}

// The 480-line modes draw text with the 8x16 set in 30 rows; the other
// graphic modes (not modelled beyond their registers) with the 8x8 set.
void VgaBios::SetMode(std::uint8_t mode) {
  vga_.SetMode(mode);
  const std::uint8_t number = mode & 0x7F;
  if (IsTextMode(number)) return;
  const bool tall = number == 0x11 || number == 0x12;
  memory_.WriteFar(0, GRAPHIC_FONT_VECTOR * 4, FarPtr{tall ? FONT_8X16_OFFSET : FONT_8X8_OFFSET, FONT_SEGMENT});
  memory_.Write16(BDA, BDA_CHAR_HEIGHT, tall ? 16 : 8);
  memory_.Write8(BDA, BDA_ROWS_MINUS_ONE, tall ? 29 : 24);
}

int VgaBios::CharacterHeight() const { return std::max(1, int{memory_.Read8(BDA, BDA_CHAR_HEIGHT)}); }
int VgaBios::Columns() const { return std::clamp(int{memory_.Read16(BDA, BDA_COLUMNS)}, 1, Vga::BYTES_PER_ROW); }

// The BIOS leaves the controller as every program expects it afterwards:
// all planes enabled, the given write mode and function, full bit mask.
void VgaBios::SelectWriteMode(std::uint8_t mode, std::uint8_t function) {
  vga_.SetSequencer(Vga::SEQ_MAP_MASK, 0x0F);
  vga_.SetGraphics(Vga::GC_MODE, mode);
  vga_.SetGraphics(Vga::GC_DATA_ROTATE, function);
  vga_.SetGraphics(Vga::GC_BIT_MASK, 0xFF);
}

void VgaBios::WriteCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count, int row, int col) {
  const int height = CharacterHeight();
  const FarPtr font = memory_.ReadFar(0, GRAPHIC_FONT_VECTOR * 4);
  SelectWriteMode(2, (attr & XOR_ATTRIBUTE) ? FUNCTION_XOR : FUNCTION_NONE);
  const auto start = static_cast<std::uint32_t>(row * height * Vga::BYTES_PER_ROW);
  for (int c = col; c < col + count && c < Columns(); ++c) {
    const FarPtr glyph{static_cast<std::uint16_t>(font.offset + ch * height), font.segment};
    DrawGlyph(start + static_cast<std::uint32_t>(c), glyph, height, attr);
  }
  SelectWriteMode(0, FUNCTION_NONE);
}

// Write mode 2 through the bit mask: the glyph's pixels get the colour,
// then (unless XORing, where colour 0 would change nothing) the others get 0.
void VgaBios::DrawGlyph(std::uint32_t offset, FarPtr glyph, int height, std::uint8_t attr) {
  const auto colour = static_cast<std::uint8_t>(attr & 0x0F);
  for (int y = 0; y < height; ++y, offset += Vga::BYTES_PER_ROW) {
    const std::uint8_t bits = memory_.Read8(glyph.segment, static_cast<std::uint16_t>(glyph.offset + y));
    vga_.SetGraphics(Vga::GC_BIT_MASK, bits);
    (void)vga_.ReadVideo(offset);
    vga_.WriteVideo(offset, colour);
    if (attr & XOR_ATTRIBUTE) continue;
    vga_.SetGraphics(Vga::GC_BIT_MASK, static_cast<std::uint8_t>(~bits));
    (void)vga_.ReadVideo(offset);
    vga_.WriteVideo(offset, 0);
  }
}

void VgaBios::ScrollUp(std::uint8_t lines, std::uint8_t attr, int top, int left, int bottom, int right) {
  const int height = CharacterHeight();
  bottom = std::min(bottom, Vga::HEIGHT / height - 1);
  right = std::min(right, Columns() - 1);
  if (top > bottom || left > right) return;
  const int rows = bottom - top + 1;
  const int shift = (lines == 0 || lines > rows) ? rows : lines;
  const int width = right - left + 1;
  for (int r = top; r <= bottom; ++r) {
    if (r + shift <= bottom) {
      CopyCharacterRow(r + shift, r, left, width, height);
    } else {
      FillCharacterRow(r, left, width, height, static_cast<std::uint8_t>(attr & 0x0F));
    }
  }
  SelectWriteMode(0, FUNCTION_NONE);
}

// Write mode 1: each read loads the four latches, each write stores them.
void VgaBios::CopyCharacterRow(int from, int to, int left, int width, int height) {
  SelectWriteMode(1, FUNCTION_NONE);
  for (int y = 0; y < height; ++y) {
    const auto src = static_cast<std::uint32_t>((from * height + y) * Vga::BYTES_PER_ROW + left);
    const auto dst = static_cast<std::uint32_t>((to * height + y) * Vga::BYTES_PER_ROW + left);
    for (int x = 0; x < width; ++x) {
      (void)vga_.ReadVideo(src + static_cast<std::uint32_t>(x));
      vga_.WriteVideo(dst + static_cast<std::uint32_t>(x), 0);
    }
  }
}

void VgaBios::FillCharacterRow(int row, int left, int width, int height, std::uint8_t colour) {
  SelectWriteMode(2, FUNCTION_NONE);
  for (int y = 0; y < height; ++y) {
    const auto dst = static_cast<std::uint32_t>((row * height + y) * Vga::BYTES_PER_ROW + left);
    for (int x = 0; x < width; ++x) vga_.WriteVideo(dst + static_cast<std::uint32_t>(x), colour);
  }
}

void VgaBios::SetPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  if (reg <= Vga::AC_COLOR_SELECT) vga_.SetAttribute(reg, value);
}

void VgaBios::LoadDacBlock(std::uint16_t first, std::uint16_t count, FarPtr table) {
  for (std::uint16_t i = 0; i < count; ++i) {
    auto component = [&](int c) {
      return memory_.Read8(table.segment, static_cast<std::uint16_t>(table.offset + 3 * i + c));
    };
    vga_.SetDac(static_cast<std::uint8_t>(first + i), component(0), component(1), component(2));
  }
}

// CX tells the height of the set on the screen, whatever set was asked for.
FontInfo VgaBios::GetFontInfo(std::uint8_t which) const {
  FontInfo info{{}, memory_.Read16(BDA, BDA_CHAR_HEIGHT), memory_.Read8(BDA, BDA_ROWS_MINUS_ONE)};
  switch (which) {
    case 0: info.table = memory_.ReadFar(0, UPPER_8X8_VECTOR * 4); break;
    case 1: info.table = memory_.ReadFar(0, GRAPHIC_FONT_VECTOR * 4); break;
    case 3: info.table = {FONT_8X8_OFFSET, FONT_SEGMENT}; break;
    case 4: info.table = {FONT_8X8_OFFSET + 128 * 8, FONT_SEGMENT}; break;
    case 6: info.table = {FONT_8X16_OFFSET, FONT_SEGMENT}; break;
    default: break;
  }
  return info;
}

void VgaBios::SetGraphicCharset8x8(std::uint8_t rowSpecifier, std::uint8_t rows) {
  static constexpr std::uint8_t FIXED_ROWS[] = {0, 14, 25, 43};
  const std::uint8_t count = rowSpecifier == 0 ? rows : rowSpecifier <= 3 ? FIXED_ROWS[rowSpecifier] : 25;
  memory_.WriteFar(0, GRAPHIC_FONT_VECTOR * 4, FarPtr{FONT_8X8_OFFSET, FONT_SEGMENT});
  memory_.Write16(BDA, BDA_CHAR_HEIGHT, 8);
  memory_.Write8(BDA, BDA_ROWS_MINUS_ONE, static_cast<std::uint8_t>(count - 1));
}

void InstallVga(Machine& machine) {
  if (FindVga(machine)) return;  // a machine has one VGA
  auto& vga = machine.AddDevice<Vga>();
  vga.MapPorts(machine.ports);
  machine.memory.AttachVga(&vga);
  auto& bios = machine.AddDevice<VgaBios>(machine.memory, vga);
  bios.PlaceFonts();
  machine.video.AttachGraphics(&bios);
}

// The VGA BIOS is the text BIOS's graphic side. Each of the program's VGA
// services looks it up, so the lookup is one cast that matches at once, not
// a walk through the devices whose failing casts compare type names.
VgaBios* FindVgaBios(Machine& machine) { return dynamic_cast<VgaBios*>(machine.video.graphics()); }

}  // namespace platform
