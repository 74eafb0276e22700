#include "platform/memory.h"

namespace platform {

namespace {
// The A000h window with no VGA behind it: reads float high, writes vanish.
// Out of the header's sight, so that the window's calls stay plain virtual
// calls and are not guessed at.
class NoVideoMemory final : public VgaMemoryDevice {
 public:
  std::uint8_t ReadVideo(std::uint32_t) override { return 0xFF; }
  void WriteVideo(std::uint32_t, std::uint8_t) override {}
};
NoVideoMemory noVideo;
}  // namespace

Memory::Memory() : bytes_(std::make_unique<std::array<std::uint8_t, SIZE>>()), vga_(&noVideo) { bytes_->fill(0); }

void Memory::AttachVga(VgaMemoryDevice* vga) { vga_ = vga ? vga : &noVideo; }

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
  return bytes_->data() + linear;
}

std::uint8_t* Memory::Span(std::uint16_t segment, std::uint16_t offset, std::size_t length) {
  return LinearSpan(Linear(segment, offset), length);
}

}  // namespace platform
