#include "platform/memory.h"

#include <algorithm>
#include <cassert>

namespace platform {

Memory::Memory() : bytes_(std::make_unique<std::array<std::uint8_t, SIZE>>()) { bytes_->fill(0); }

// A word at offset FFFFh wraps to offset 0 of the same segment, as on an 8086.
std::uint16_t Memory::Read16(std::uint16_t segment, std::uint16_t offset) const {
  return static_cast<std::uint16_t>(Read8(segment, offset) |
                                    (Read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
}

void Memory::Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Write8(segment, offset, static_cast<std::uint8_t>(value));
  Write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

FarPtr Memory::ReadFar(std::uint16_t segment, std::uint16_t offset) const {
  return FarPtr{Read16(segment, offset), Read16(segment, static_cast<std::uint16_t>(offset + 2))};
}

void Memory::WriteFar(std::uint16_t segment, std::uint16_t offset, FarPtr value) {
  Write16(segment, offset, value.offset);
  Write16(segment, static_cast<std::uint16_t>(offset + 2), value.segment);
}

std::uint8_t* Memory::LinearSpan(std::uint32_t linear, std::size_t length) {
  if (linear > SIZE || length > SIZE - linear) return nullptr;
  if (linear < VGA_END && linear + length > VGA_BASE) return nullptr;
  if (length > 0) std::fill(&written_[linear >> PAGE_SHIFT], &written_[(linear + length - 1) >> PAGE_SHIFT] + 1, true);
  return bytes_->data() + linear;
}

void Memory::Remember() {
  remembered_ = std::make_unique<Image>(*bytes_);
  written_.fill(false);
}

void Memory::Restore() {
  assert(remembered_);
  constexpr std::size_t PAGE = std::size_t{1} << PAGE_SHIFT;
  for (std::size_t page = 0; page < PAGES; ++page) {
    if (!written_[page]) continue;
    const std::size_t start = page * PAGE;
    std::copy_n(remembered_->begin() + start, std::min(PAGE, SIZE - start), bytes_->begin() + start);
  }
  written_.fill(false);
}

std::uint8_t* Memory::Span(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
  return LinearSpan(Linear(segment, offset), length);
}

}  // namespace platform
