/*
 * Passes the program's palette, DAC, font and charset calls on to the VGA BIOS object, which is
 * looked up afresh for each call through ServiceEntry.
 */
#include "platform/pc_video.h"

#include "platform/bios_graphics.h"
#include "platform/machine.h"

namespace {
platform::VgaBios* VgaServices() {
  return platform::FindVgaBios(platform::ServiceEntry());
}
}  // namespace

namespace bios {

void SetPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  if (auto* vga = VgaServices()) vga->SetPaletteRegister(reg, value);
}
void LoadDacBlock(std::uint16_t first, std::uint16_t count, std::uint16_t es, std::uint16_t dx) {
  // FarPtr takes the offset before the segment, so ES:DX goes in as dx, es.
  if (auto* vga = VgaServices()) vga->LoadDacBlock(first, count, platform::FarPtr{dx, es});
}
platform::FarPtr GetFontInfo(std::uint8_t bh) {
  auto* vga = VgaServices();
  return vga ? vga->GetFontInfo(bh).table : platform::FarPtr{};
}
void SetGraphicCharset8x8(std::uint8_t bl, std::uint8_t dl) {
  if (auto* vga = VgaServices()) vga->SetGraphicCharset8x8(bl, dl);
}

}  // namespace bios
