// The VGA services of interrupt 10h as the program calls them, in the style
// of pc.h: each call is a point where a pending device interrupt can be
// taken. Without a VGA in the machine the calls do nothing (and the font
// query gives a null pointer), as on a card that lacks the function.
#pragma once
#include <cstdint>

#include "platform/bios_graphics.h"
#include "platform/machine.h"

namespace bios {

inline platform::VgaBios* VgaServices() {
  auto& m = platform::M();
  m.cpu.DeliveryPoint();
  return platform::FindVgaBios(m);
}

// AX=1000h: BL = register, BH = value
inline void SetPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  if (auto* vga = VgaServices()) vga->SetPaletteRegister(reg, value);
}
// AX=1012h: BX = first, CX = count, ES:DX = table of red, green, blue triples
inline void LoadDacBlock(std::uint16_t first, std::uint16_t count, std::uint16_t es, std::uint16_t dx) {
  if (auto* vga = VgaServices()) vga->LoadDacBlock(first, count, platform::FarPtr{dx, es});
}
// AX=1130h: returns what the BIOS leaves in ES:BP
inline platform::FarPtr GetFontInfo(std::uint8_t bh) {
  auto* vga = VgaServices();
  return vga ? vga->GetFontInfo(bh).table : platform::FarPtr{};
}
// AX=1123h: BL = row specifier, DL = rows when BL = 0
inline void SetGraphicCharset8x8(std::uint8_t bl, std::uint8_t dl) {
  if (auto* vga = VgaServices()) vga->SetGraphicCharset8x8(bl, dl);
}

}  // namespace bios
