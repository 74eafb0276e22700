// The video BIOS (interrupt 10h) for the text screen: 80x25 characters with
// attributes at B800:0000, the mode byte at 0040:0049 and the page-0 cursor at
// 0040:0050. Graphic modes hand their text services to the VGA side.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace platform {

class Memory;
class HostLink;

class GraphicTextServices {
 public:
  virtual ~GraphicTextServices() = default;
  virtual void SetMode(std::uint8_t mode) = 0;
  virtual void WriteCharAttr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count, int row, int col) = 0;
  virtual void ScrollUp(std::uint8_t lines, std::uint8_t attr, int top, int left, int bottom, int right) = 0;
};

class VideoBios {
 public:
  static constexpr int COLUMNS = 80;
  static constexpr int ROWS = 25;
  static constexpr std::uint16_t TEXT_SEGMENT = 0xB800;

  VideoBios(Memory& memory, HostLink*& host) : memory_(memory), host_(host) {}
  void PowerOn();
  void AttachGraphics(GraphicTextServices* graphics) { graphics_ = graphics; }
  GraphicTextServices* graphics() const { return graphics_; }

  std::uint8_t Mode() const;
  bool IsTextMode() const { return platform::IsTextMode(Mode()); }
  void SetMode(std::uint8_t al);                                                            // AH=00h
  void SetCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);                 // AH=02h
  void ScrollUp(std::uint8_t lines, std::uint8_t attr, std::uint16_t cx, std::uint16_t dx);  // AH=06h
  void WriteCharAttr(std::uint8_t ch, std::uint8_t page, std::uint8_t attr, std::uint16_t count);  // AH=09h

  std::uint8_t CursorRow() const;
  std::uint8_t CursorColumn() const;
  // The character and attribute cell of the text buffer.
  std::uint8_t CharAt(int row, int col) const;
  std::uint8_t AttrAt(int row, int col) const;

 private:
  void ClearText(std::uint8_t attr);
  Memory& memory_;
  HostLink*& host_;
  GraphicTextServices* graphics_ = nullptr;
};

}  // namespace platform
