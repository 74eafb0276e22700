// The VGA part of the video BIOS (interrupt 10h): text on the 16-colour
// graphic screen (write character, scroll), the attribute palette and DAC
// services, and the ROM character sets with their font services. Works on
// the VGA's registers and planes the way the BIOS code on the card does.
#pragma once
#include <cstdint>

#include "platform/bios_video.h"
#include "platform/machine.h"
#include "platform/types.h"

namespace platform {

class Memory;
class Vga;

// What AX=1130h returns: ES:BP, CX and DL.
struct FontInfo {
  FarPtr table;                      // ES:BP
  std::uint16_t bytesPerCharacter;   // CX: of the font on the screen now
  std::uint8_t lastRow;              // DL: highest character row
};

class VgaBios : public GraphicTextServices, public Device {
 public:
  // The character sets in the BIOS ROM: the 8x8 set (characters 0-127
  // drawn, 128-255 blank) and an 8x16 set with every row of it doubled.
  static constexpr std::uint16_t FONT_SEGMENT = 0xF000;
  static constexpr std::uint16_t FONT_8X8_OFFSET = 0xA000;
  static constexpr std::uint16_t FONT_8X16_OFFSET = 0xA800;
  static constexpr std::uint8_t GRAPHIC_FONT_VECTOR = 0x43;  // the set AH=09h draws in graphic modes
  static constexpr std::uint8_t UPPER_8X8_VECTOR = 0x1F;     // characters 128-255 of the 8x8 set

  VgaBios(Memory& memory, Vga& vga);

  // Writes the character sets into the ROM area (which CPU writes cannot
  // reach) and points the font vectors at them, as the power-on code does.
  void PlaceFonts();

  // AH=00h, after the text side has done its part.
  void SetMode(std::uint8_t mode) override;
  // AH=09h on the graphic screen: `count` characters from the cursor along
  // the row, stopping at its end. Foreground pixels take the attribute's
  // colour, background pixels colour 0; with bit 7 set the foreground is
  // XORed with the colour and the background stays.
  void WriteCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count, int row, int col) override;
  // AH=06h on the graphic screen: character rows are as high as the graphic
  // character set; the rows that come free are filled with colour attr & 0Fh.
  void ScrollUp(std::uint8_t lines, std::uint8_t attr, int top, int left, int bottom, int right) override;

  // AX=1000h: attribute register BL := BH (palette registers 00h-0Fh and,
  // as on the real card, the registers 10h-14h behind them).
  void SetPaletteRegister(std::uint8_t reg, std::uint8_t value);
  // AX=1012h: DAC registers first ... first+count-1 from 6-bit red, green,
  // blue triples at `table`.
  void LoadDacBlock(std::uint16_t first, std::uint16_t count, FarPtr table);
  // AX=1130h: BH selects the pointer (0: INT 1Fh, 1: INT 43h, 3: ROM 8x8
  // characters 0-127, 4: ROM 8x8 characters 128-255, 6: ROM 8x16); a set
  // this ROM lacks (8x14 and the 9-dot alternates) gives a null pointer.
  FontInfo GetFontInfo(std::uint8_t which) const;
  // AX=1123h: the ROM 8x8 set becomes the graphic-mode set; BL=0 takes the
  // number of character rows from DL, BL=1/2/3 mean 14/25/43 rows.
  void SetGraphicCharset8x8(std::uint8_t rowSpecifier, std::uint8_t rows);

 private:
  void DrawGlyph(std::uint32_t offset, FarPtr glyph, int height, std::uint8_t attr);
  void CopyCharacterRow(int from, int to, int left, int width, int height);
  void FillCharacterRow(int row, int left, int width, int height, std::uint8_t colour);
  void SelectWriteMode(std::uint8_t mode, std::uint8_t function);
  int CharacterHeight() const;
  int Columns() const;

  Memory& memory_;
  Vga& vga_;
};

// Puts a VGA into the machine: the device on the memory window and the
// ports, its BIOS services behind the video BIOS, and the ROM fonts. A
// second call on the same machine changes nothing.
void InstallVga(Machine& machine);
// The VGA BIOS services of a machine, or null when no VGA is installed.
VgaBios* FindVgaBios(Machine& machine);

}  // namespace platform
