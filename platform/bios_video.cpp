/*
 * Keeps the video mode and cursor in the BIOS data area and draws text straight into text memory,
 * two bytes a cell. Both are read back from that memory at each call, so nothing is cached here.
 * In a graphic mode, character writes and scrolls go to the attached graphic services, if any. An
 * attached host hears of mode changes and of drawing.
 */
#include "platform/bios_video.h"

#include <algorithm>

#include "platform/host_link.h"
#include "platform/memory.h"

namespace platform {

namespace {
constexpr std::uint16_t BDA = 0x40;
constexpr std::uint16_t BDA_MODE = 0x49;
constexpr std::uint16_t BDA_COLUMNS = 0x4A;
constexpr std::uint16_t BDA_CURSOR = 0x50;
constexpr std::uint16_t BDA_PAGE = 0x62;
constexpr std::uint16_t BDA_ROWS_MINUS_ONE = 0x84;
constexpr std::uint16_t BDA_CHAR_HEIGHT = 0x85;
}  // namespace

void VideoBios::PowerOn() {
  memory_.Write8(BDA, BDA_MODE, 0x03);
  memory_.Write16(BDA, BDA_COLUMNS, COLUMNS);
  memory_.Write16(BDA, BDA_CURSOR, 0);
  memory_.Write8(BDA, BDA_PAGE, 0);
  memory_.Write8(BDA, BDA_ROWS_MINUS_ONE, ROWS - 1);
  memory_.Write16(BDA, BDA_CHAR_HEIGHT, 16);
  ClearText(0x07);
}

// Masks bit 7, the "keep the screen" flag of a mode request, so that callers compare plain mode
// numbers.
std::uint8_t VideoBios::Mode() const { return memory_.Read8(BDA, BDA_MODE) & 0x7F; }
std::uint8_t VideoBios::CursorColumn() const { return memory_.Read8(BDA, BDA_CURSOR); }
std::uint8_t VideoBios::CursorRow() const { return memory_.Read8(BDA, BDA_CURSOR + 1); }

std::uint8_t VideoBios::CharAt(int row, int col) const {
  return memory_.Read8(TEXT_SEGMENT, static_cast<std::uint16_t>((row * COLUMNS + col) * 2));
}
std::uint8_t VideoBios::AttrAt(int row, int col) const {
  return memory_.Read8(TEXT_SEGMENT, static_cast<std::uint16_t>((row * COLUMNS + col) * 2 + 1));
}

void VideoBios::ClearText(std::uint8_t attr) {
  for (int i = 0; i < COLUMNS * ROWS; ++i) {
    memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>(i * 2), ' ');
    memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>(i * 2 + 1), attr);
  }
}

void VideoBios::SetMode(std::uint8_t al) {
  const std::uint8_t mode = al & 0x7F;
  // Must come before the mode byte is written: Mode() still returns the old mode here.
  if (host_) host_->VideoModeWillChange(Mode(), mode);
  memory_.Write8(BDA, BDA_MODE, mode);
  memory_.Write16(BDA, BDA_CURSOR, 0);
  if (platform::IsTextMode(mode)) {
    memory_.Write16(BDA, BDA_COLUMNS, COLUMNS);
    memory_.Write8(BDA, BDA_ROWS_MINUS_ONE, ROWS - 1);
    memory_.Write16(BDA, BDA_CHAR_HEIGHT, 16);
    // With bit 7 set in al the old text stays, though the cursor still goes home.
    if (!(al & 0x80)) ClearText(0x07);
  } else {
    memory_.Write8(BDA, BDA_ROWS_MINUS_ONE, 29);
    memory_.Write16(BDA, BDA_CHAR_HEIGHT, 16);
  }
  // Comes after the defaults above because VgaBios::SetMode replaces them where its font differs:
  // 8 lines and last row 24 outside modes 11h and 12h. It gets al with bit 7 intact.
  if (graphics_) graphics_->SetMode(al);
  if (host_) host_->VideoModeChanged(mode);
}

void VideoBios::SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  if (page != 0) return;  // only page 0 exists here
  // Column in the low byte, row in the high one, so a single zero word homes the cursor.
  memory_.Write8(BDA, BDA_CURSOR, column);
  memory_.Write8(BDA, BDA_CURSOR + 1, row);
}

void VideoBios::WriteCharAttr(std::uint8_t ch, std::uint8_t page, std::uint8_t attr, std::uint16_t count) {
  if (page != 0) return;
  const int row = CursorRow();
  const int col = CursorColumn();
  if (!IsTextMode()) {
    if (graphics_) graphics_->WriteCharAttr(ch, attr, count, row, col);
    if (host_) host_->ScreenChanged();
    return;
  }
  // The characters run on along the row and into the following rows, and
  // stop at the end of the page.
  int cell = row * COLUMNS + col;
  // The cursor itself does not move, and a count of 0 writes nothing.
  for (std::uint16_t i = 0; i < count && cell < COLUMNS * ROWS; ++i, ++cell) {
    memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>(cell * 2), ch);
    memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>(cell * 2 + 1), attr);
  }
  if (host_) host_->ScreenChanged();
}

void VideoBios::ScrollUp(std::uint8_t lines, std::uint8_t attr, std::uint16_t cx, std::uint16_t dx) {
  int top = cx >> 8, left = cx & 0xFF, bottom = dx >> 8, right = dx & 0xFF;
  if (!IsTextMode()) {
    if (graphics_) graphics_->ScrollUp(lines, attr, top, left, bottom, right);
    if (host_) host_->ScreenChanged();
    return;
  }
  bottom = std::min(bottom, ROWS - 1);
  right = std::min(right, COLUMNS - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero or too many lines blank the whole window, since every source row then lies below bottom.
  if (lines == 0 || lines > height) lines = static_cast<std::uint8_t>(height);
  // Going downwards reads each source row before it is overwritten. With rows 5 to 9 and 2 lines,
  // rows 5 to 7 take 7 to 9, and 8 and 9 become blanks in attr.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const int src = r + lines;
      std::uint8_t ch = ' ', at = attr;
      if (src <= bottom) {
        ch = CharAt(src, c);
        at = AttrAt(src, c);
      }
      memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>((r * COLUMNS + c) * 2), ch);
      memory_.Write8(TEXT_SEGMENT, static_cast<std::uint16_t>((r * COLUMNS + c) * 2 + 1), at);
    }
  }
  if (host_) host_->ScreenChanged();
}

}  // namespace platform
