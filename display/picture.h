// The title picture: the IFF ILBM image that the program carries in its
// image, painted once onto the graphic screen as its fixed background.
#pragma once
#include <cstdint>

#include "app/build_config.h"

constexpr std::uint16_t PICTURE_WIDTH = 640;
constexpr std::uint16_t PICTURE_HEIGHT = 480;
constexpr std::uint16_t PICTURE_PLANES = 4;
constexpr std::uint16_t PICTURE_COLOURS = 16;
// The DAC table is built in the program's data segment (DS) behind the
// render buffers and the card's built-in register table (4*BlockSize ...
// +36): 3 bytes per colour from this offset, read by the BIOS as ES:DX.
constexpr std::uint16_t PALETTE_TABLE_OFFSET = 4 * BlockSize + 0x100;

// Finds CMAP and BODY in the picture at PSP+10h+IMAGE_PICTURE_PARA, loads
// the palette and decodes the picture at 0,0.
void ShowTitlePicture();
// Attribute registers 0-15 to the identity, then DAC registers first ...
// first+count-1 from 3*count 8-bit red, green, blue bytes.
void LoadPicturePalette(const std::uint8_t* palette, std::uint16_t first, std::uint16_t count);
// ByteRun1 rows of `planes` interleaved planes into the VGA planes with the
// top-left pixel at (x, y). Never reads more than `length` bytes of `data`;
// stops where the data end.
void DecodePlanarPicture(const std::uint8_t* data, std::uint16_t length, std::uint16_t width, std::uint16_t height,
                         std::uint16_t planes, std::uint16_t x, std::uint16_t y);
