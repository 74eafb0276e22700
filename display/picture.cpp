#include "display/picture.h"

#include <string.h>

#include "app/image_layout.h"
#include "app/program.h"
#include "display/vga_registers.h"
#include "platform/pc.h"
#include "platform/pc_video.h"

namespace {

constexpr std::uint16_t CHUNK_HEADER_BYTES = 8;  // name and length
constexpr std::uint16_t CMAP_BYTES = 3 * PICTURE_COLOURS;
constexpr std::uint16_t VGA_PLANES = 4;
constexpr std::uint16_t MAX_DAC_COLOURS = 256;
constexpr std::int32_t NOT_FOUND = -1;

// First occurrence of the four bytes `name` at or after `from` that lies
// wholly inside the picture.
// A picture without the chunk is searched to its end, so the search is the
// library's memmem rather than a byte loop.
std::int32_t FindChunk(const std::uint8_t* picture, std::uint16_t length, std::uint16_t from, const char* name) {
  if (from >= length) return NOT_FOUND;
  const void* found = memmem(picture + from, length - from, name, 4);
  if (found == nullptr) return NOT_FOUND;
  return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(found) - picture);
}

constexpr std::uint8_t LeftBits(int n) {
  return n >= 8 ? 0xFF : n <= 0 ? 0 : static_cast<std::uint8_t>(0xFF << (8 - n));
}

// One plane row of the decoder on its way into video memory. The picture's
// pixels are shifted right by x mod 8; the pixels that fall out of a byte
// wait in `carry` for the next destination byte.
struct PlaneRowRecord {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint16_t width;      // pixels per row
  std::uint16_t rowBytes;   // data bytes per plane row: ILBM rows are padded to 16 pixels
  std::uint8_t shift;       // x mod 8
  bool planeShown;          // planes past the VGA's four are decoded and dropped
  std::uint32_t dest;       // ScreenOffset of the row's first destination byte
  std::uint16_t column;     // PixelGroup column of that byte
  std::uint16_t produced;   // bytes decoded for this plane row
  std::uint16_t stored;     // destination bytes written for them
  std::uint8_t carry;
  std::uint8_t carryMask;   // the pixels of `carry` that belong to the picture
};
PlaneRowRecord Row;

// Writes `value` into the pixels of `mask`; the others keep what the plane
// holds. Bytes right of the screen's last column are not written.
void StoreMerged(std::uint16_t index, std::uint8_t value, std::uint8_t mask) {
  if (!Row.planeShown || Row.column + index >= SCREEN_ROW_BYTES) return;
  const auto offset = static_cast<std::uint16_t>(Row.dest + index);
  if (mask != 0xFF) {
    const std::uint8_t kept = pc::Peek(VIDEO_SEGMENT, offset);
    value = static_cast<std::uint8_t>((kept & ~mask) | (value & mask));
  }
  pc::Poke(VIDEO_SEGMENT, offset, value);
}

// A decoded byte goes to the next destination byte, shifted by x mod 8. Run
// bytes beyond the row's length are dropped, and so are the pad bits and
// bytes past the picture's width.
void ProduceByte(std::uint8_t b) {
  if (Row.produced >= Row.rowBytes) return;
  const std::uint16_t i = Row.produced++;
  if (i * 8u >= Row.width) return;
  const int pixels = Row.width - i * 8 >= 8 ? 8 : Row.width - i * 8;
  const int s = Row.shift;
  b &= LeftBits(pixels);
  const auto value = static_cast<std::uint8_t>((b >> s) | Row.carry);
  const auto mask = static_cast<std::uint8_t>((LeftBits(s + pixels) & (0xFF >> s)) | Row.carryMask);
  StoreMerged(i, value, mask);
  Row.stored = static_cast<std::uint16_t>(i + 1);
  Row.carry = static_cast<std::uint8_t>(b << (8 - s));
  Row.carryMask = LeftBits(s + pixels - 8);
}

// The pixels still in `carry` go into the byte after the row's last one,
// whose other pixels stay.
void FlushCarry() {
  if (Row.carryMask != 0) StoreMerged(Row.stored, Row.carry, Row.carryMask);
  Row.carry = 0;
  Row.carryMask = 0;
}

// ByteRun1: n = 0 ... 127 copies n+1 bytes, n = -1 ... -127 repeats the next
// byte 1-n times, -128 does nothing. False when the data end first.
bool DecodePlaneRow() {
  while (Row.produced < Row.rowBytes) {
    if (Row.next == Row.end) return false;
    const auto n = static_cast<std::int8_t>(*Row.next++);
    if (n >= 0) {
      for (int count = n + 1; count > 0; --count) {
        if (Row.next == Row.end) return false;
        ProduceByte(*Row.next++);
      }
    } else if (n != -128) {
      if (Row.next == Row.end) return false;
      const std::uint8_t b = *Row.next++;
      for (int count = 1 - n; count > 0; --count) ProduceByte(b);
    }
  }
  return true;
}

void SelectPlane(std::uint16_t plane) {
  Row.planeShown = plane < VGA_PLANES;
  if (!Row.planeShown) return;
  SetMapMask(static_cast<std::uint8_t>(1 << plane));
  SetGraphicsRegister(GRAPHICS_READ_MAP, static_cast<std::uint8_t>(plane));
}

void StartPlaneRow() {
  Row.produced = 0;
  Row.stored = 0;
  Row.carry = 0;
  Row.carryMask = 0;
}

}  // namespace

void LoadPicturePalette(const std::uint8_t* palette, std::uint16_t first, std::uint16_t count) {
  for (int i = PICTURE_COLOURS - 1; i >= 0; --i) bios::SetPaletteRegister(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  if (count > MAX_DAC_COLOURS) count = MAX_DAC_COLOURS;
  const std::uint16_t table = pc::Regs().ds;
  for (std::uint16_t i = 0; i < 3 * count; ++i)
    pc::Poke(table, static_cast<std::uint16_t>(PALETTE_TABLE_OFFSET + i), static_cast<std::uint8_t>(palette[i] >> 2));
  bios::LoadDacBlock(first, count, table, PALETTE_TABLE_OFFSET);
}

void DecodePlanarPicture(const std::uint8_t* data, std::uint16_t length, std::uint16_t width, std::uint16_t height,
                         std::uint16_t planes, std::uint16_t x, std::uint16_t y) {
  Row.next = data;
  Row.end = data + length;
  Row.width = width;
  Row.rowBytes = static_cast<std::uint16_t>((width + 15u) / 16 * 2);
  Row.shift = static_cast<std::uint8_t>(x % 8);
  Row.column = static_cast<std::uint16_t>(x / 8);
  Row.dest = std::uint32_t{y} * SCREEN_ROW_BYTES + Row.column;
  bool more = true;
  // Rows below the screen are not decoded: nothing of them would show.
  for (std::uint32_t r = 0; more && r < height && y + r < SCREEN_ROWS; ++r) {
    for (std::uint16_t p = 0; more && p < planes; ++p) {
      SelectPlane(p);
      StartPlaneRow();
      more = DecodePlaneRow();
      FlushCarry();
    }
    Row.dest += SCREEN_ROW_BYTES;
  }
  SetMapMask(0x0F);
}

// A picture without CMAP keeps the mode's palette and is searched for BODY
// from its start; without BODY nothing is drawn. A chunk name counts only
// when its data lie inside the picture.
void ShowTitlePicture() {
  const std::uint16_t segment = ImageSegment(Program.PspSegment, IMAGE_PICTURE_PARA);
  const std::uint8_t* picture = pc::Span(segment, 0, TITLE_PICTURE_BYTES);
  if (picture == nullptr) return;
  constexpr std::uint16_t length = TITLE_PICTURE_BYTES;
  std::uint16_t bodyFrom = 0;
  const std::int32_t cmap = FindChunk(picture, length, 0, "CMAP");
  if (cmap != NOT_FOUND && cmap + CHUNK_HEADER_BYTES + CMAP_BYTES <= length) {
    bodyFrom = static_cast<std::uint16_t>(cmap + CHUNK_HEADER_BYTES);
    LoadPicturePalette(picture + bodyFrom, 0, PICTURE_COLOURS);
  }
  const std::int32_t body = FindChunk(picture, length, bodyFrom, "BODY");
  if (body == NOT_FOUND || body + CHUNK_HEADER_BYTES > length) return;
  const auto start = static_cast<std::uint16_t>(body + CHUNK_HEADER_BYTES);
  DecodePlanarPicture(picture + start, static_cast<std::uint16_t>(length - start), PICTURE_WIDTH, PICTURE_HEIGHT,
                      PICTURE_PLANES, 0, 0);
}
