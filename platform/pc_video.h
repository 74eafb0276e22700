// The VGA services of interrupt 10h as the program calls them, in the style
// of pc.h: each call is a point where a pending device interrupt can be
// taken. Without a VGA in the machine the calls do nothing (and the font
// query gives a null pointer), as on a card that lacks the function.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace bios {

// AX=1000h: BL = register, BH = value
void SetPaletteRegister(std::uint8_t reg, std::uint8_t value);
// AX=1012h: BX = first, CX = count, ES:DX = table of red, green, blue triples
void LoadDacBlock(std::uint16_t first, std::uint16_t count, std::uint16_t es, std::uint16_t dx);
// AX=1130h: returns what the BIOS leaves in ES:BP
platform::FarPtr GetFontInfo(std::uint8_t bh);
// AX=1123h: BL = row specifier, DL = rows when BL = 0
void SetGraphicCharset8x8(std::uint8_t bl, std::uint8_t dl);

}  // namespace bios
