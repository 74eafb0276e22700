// The 1 MiB real-mode address space (plus the high memory area, A20 enabled).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/types.h"
#include "platform/vga_window.h"

namespace platform {

// What sits behind the A000h window. A device that gives its window record
// is decoded by memory itself; any other (a test's spy) is called for each
// access.
class VgaMemoryDevice {
 public:
  virtual ~VgaMemoryDevice() = default;
  virtual std::uint8_t ReadVideo(std::uint32_t offset) = 0;
  virtual void WriteVideo(std::uint32_t offset, std::uint8_t value) = 0;
  virtual VgaWindow* DirectWindow() { return nullptr; }
};

class Memory {
 public:
  // Highest linear address reachable in real mode is FFFF:FFFF = 10FFEFh.
  static constexpr std::uint32_t SIZE = 0x10FFF0;
  static constexpr std::uint32_t VGA_BASE = 0xA0000;
  static constexpr std::uint32_t VGA_END = 0xB0000;
  static constexpr std::uint32_t ROM_BASE = 0xF0000;
  static constexpr std::uint32_t ROM_END = 0x100000;

  Memory();

  // Keeps every byte of RAM and ROM as it is now; Restore goes back to it.
  // Restore copies only the pages written since, which for a short program
  // run is a fraction of the megabyte.
  void Remember();
  void Restore();

  static std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
    return (std::uint32_t{segment} << 4) + offset;
  }

  // The byte accessors are inline, the VGA's window with them: the
  // program's drawing reaches video memory through them millions of times
  // per song.
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) const {
    const std::uint32_t a = Linear(segment, offset);
    // The short way's end lies inside the window, so one test finds both.
    if (window_->ReadsPlainly(a - VGA_BASE)) return window_->ReadPlainly(a - VGA_BASE);
    if (a - VGA_BASE < VGA_END - VGA_BASE) return ReadOtherwise(a - VGA_BASE);
    return (*bytes_)[a];
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t a = Linear(segment, offset);
    if (window_->WritesDirectly(a - VGA_BASE)) return window_->WriteDirectly(a - VGA_BASE, value);
    if (a - VGA_BASE < VGA_END - VGA_BASE) return WriteOtherwise(a - VGA_BASE, value);
    // The ROM area does not take writes.
    if (a >= ROM_BASE && a < ROM_END) return;
    (*bytes_)[a] = value;
    written_[a >> PAGE_SHIFT] = true;
  }
  // A word at offset FFFFh wraps to offset 0 of the same segment, as on an
  // 8086. Inline as well: DOS walks its memory chain through them.
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) const {
    return static_cast<std::uint16_t>(Read8(segment, offset) |
                                      (Read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
  }
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    Write8(segment, offset, static_cast<std::uint8_t>(value));
    Write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
  }
  // The same byte access at each listed offset of one segment, in list
  // order, as that many single accesses: a write of `value`, or a read and
  // then the write (a dot drawn through the latches). A list into the
  // window's short way runs as one loop.
  void WriteEach(std::uint16_t segment, const std::uint16_t* offsets, std::size_t count, std::uint8_t value);
  void ReadWriteEach(std::uint16_t segment, const std::uint16_t* offsets, std::size_t count, std::uint8_t value);
  FarPtr ReadFar(std::uint16_t segment, std::uint16_t offset) const;
  void WriteFar(std::uint16_t segment, std::uint16_t offset, FarPtr value);

  // Direct access to ordinary RAM for bulk work (DOS reads, mixing). Returns
  // null when the range leaves the address space or touches video memory,
  // which only the byte accessors reach. The range counts as written.
  std::uint8_t* Span(std::uint16_t segment, std::uint16_t offset, std::size_t length);
  std::uint8_t* LinearSpan(std::uint32_t linear, std::size_t length);

  // Null takes the VGA away again.
  void AttachVga(VgaMemoryDevice* vga);

 private:
  using Image = std::array<std::uint8_t, SIZE>;
  static constexpr unsigned PAGE_SHIFT = 12;
  static constexpr std::size_t PAGES = (SIZE >> PAGE_SHIFT) + 1;

  // From calloc: a fresh block of this size comes zeroed straight from the
  // system, so pages the program never touches are never faulted in.
  struct FreeImage {
    void operator()(Image* image) const { std::free(image); }
  };
  std::unique_ptr<Image, FreeImage> bytes_;
  std::unique_ptr<Image> remembered_;
  std::array<bool, PAGES> written_{};  // since Remember or Restore

  // The window's accesses that take the long way: read mode 1, write mode 3
  // or a logical function, or an offset the record does not decode, which
  // goes to the device (and floats high without one).
  [[gnu::noinline]] std::uint8_t ReadOtherwise(std::uint32_t offset) const;
  [[gnu::noinline]] void WriteOtherwise(std::uint32_t offset, std::uint8_t value) const;

  // Never null, so that an access to the window needs no test: without a
  // device that gives its record, one that decodes nothing.
  VgaWindow* window_;
  VgaMemoryDevice* vga_ = nullptr;
};

}  // namespace platform
