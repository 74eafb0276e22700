#include "platform/memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace platform {

namespace {
// Its window end is 0: no offset is decoded, so nothing in it is changed.
VgaWindow closedWindow;
}  // namespace

Memory::Memory() : bytes_(static_cast<Image*>(std::calloc(1, sizeof(Image)))), window_(&closedWindow) {
  if (!bytes_) throw std::bad_alloc();
}

void Memory::AttachVga(VgaMemoryDevice* vga) {
  vga_ = vga;
  VgaWindow* window = vga ? vga->DirectWindow() : nullptr;
  window_ = window ? window : &closedWindow;
}

// A decoded offset that missed the short way is a compare read or a
// combined write. Without a VGA, reads float high and writes vanish.
std::uint8_t Memory::ReadOtherwise(std::uint32_t offset) const {
  if (window_->Decodes(offset)) return window_->ReadComparing(offset);
  return vga_ ? vga_->ReadVideo(offset) : 0xFF;
}

void Memory::WriteOtherwise(std::uint32_t offset, std::uint8_t value) const {
  if (window_->Decodes(offset)) return window_->WriteCombining(offset, value);
  if (vga_) vga_->WriteVideo(offset, value);
}

namespace {
// A segment reaches 64 KB from its start.
constexpr std::uint32_t SEGMENT_BYTES = 0x10000;
}  // namespace

void Memory::WriteEach(std::uint16_t segment, const std::uint16_t* offsets, std::size_t count, std::uint8_t value) {
  const std::uint32_t base = Linear(segment, 0) - VGA_BASE;
  if (window_->WritesDirectlyOver(base, SEGMENT_BYTES)) return window_->WriteEachDirectly(base, offsets, count, value);
  for (std::size_t i = 0; i < count; ++i) Write8(segment, offsets[i], value);
}

void Memory::ReadWriteEach(std::uint16_t segment, const std::uint16_t* offsets, std::size_t count, std::uint8_t value) {
  const std::uint32_t base = Linear(segment, 0) - VGA_BASE;
  if (window_->ReadsAndWritesDirectlyOver(base, SEGMENT_BYTES)) {
    return window_->ReadWriteEachDirectly(base, offsets, count, value);
  }
  for (std::size_t i = 0; i < count; ++i) {
    (void)Read8(segment, offsets[i]);
    Write8(segment, offsets[i], value);
  }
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
    // memcpy, not copy_n: the address sanitizer takes a memmove one byte at
    // a time, and the pages never overlap.
    std::memcpy(bytes_->data() + start, remembered_->data() + start, std::min(PAGE, SIZE - start));
  }
  written_.fill(false);
}

std::uint8_t* Memory::Span(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
  return LinearSpan(Linear(segment, offset), length);
}

}  // namespace platform
