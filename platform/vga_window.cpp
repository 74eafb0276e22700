#include "platform/vga_window.h"

namespace platform {

namespace {
using planar::Broadcast;
using planar::PLANE_BITS;
using planar::RotateRight;

// Write mode 0: the CPU byte, rotated right by 0-7, in every plane.
constexpr std::array<std::array<std::uint32_t, 256>, 8> ROTATED_BYTES = [] {
  std::array<std::array<std::uint32_t, 256>, 8> table{};
  for (int rotate = 0; rotate < 8; ++rotate) {
    for (int value = 0; value < 256; ++value) {
      table[rotate][value] = Broadcast(RotateRight(static_cast<std::uint8_t>(value), rotate));
    }
  }
  return table;
}();

// Write mode 2: the low four bits of the CPU byte as the planes' colour.
constexpr std::array<std::uint32_t, 256> COLOUR_BYTES = [] {
  std::array<std::uint32_t, 256> table{};
  for (int value = 0; value < 256; ++value) table[value] = PLANE_BITS[value & 0x0F];
  return table;
}();

}  // namespace

void VgaWindow::Combine() {
  VgaAccess& a = access;
  const bool colour = a.writeMode == 2;
  const bool latched = a.writeMode == 1;
  a.cpuBytes = colour ? COLOUR_BYTES.data() : ROTATED_BYTES[a.rotate].data();
  const std::uint32_t cpuPlanes = latched ? 0 : colour ? ~std::uint32_t{0} : a.cpuPlanes;
  const std::uint32_t fixedPlanes = latched || colour ? 0 : a.fixedPlanes;
  a.bitMaskReach = latched ? 0 : ~std::uint32_t{0};
  a.cpuReach = cpuPlanes & a.mapMask;
  a.fixedReach = fixedPlanes & a.mapMask;
  a.keptMask = ~a.mapMask;
  a.directWriteEnd = a.write == VgaAccess::WRITE_DIRECT ? a.windowEnd : 0;
  SetBitMask(a.bitMask);
}

// Modes 0, 2 and 3 apply the logical function to the latches, and mode 3
// takes its bit mask from the rotated CPU byte.
void VgaWindow::WriteCombined(std::uint32_t offset, std::uint8_t value) {
  const VgaAccess& a = access;
  std::uint32_t& word = planes[offset];
  const std::uint32_t rotated = Broadcast(RotateRight(value, a.rotate));
  std::uint32_t keep = a.bitMask;
  std::uint32_t data = a.setReset;
  switch (a.writeMode) {
    case 0: data = (rotated & a.cpuPlanes) | a.fixedPlanes; break;
    case 2: data = PLANE_BITS[value & 0x0F]; break;
    default: keep &= rotated; break;
  }
  switch (a.function) {
    case 1: data &= latches; break;
    case 2: data |= latches; break;
    case 3: data ^= latches; break;
    default: break;
  }
  word = ((((data ^ latches) & keep) ^ latches ^ word) & a.mapMask) ^ word;
}

}  // namespace platform
