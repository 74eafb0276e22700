// A machine with the VGA installed, and the register writes tests make
// through its ports the way a program does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/machine.h"
#include "platform/pc_video.h"
#include "platform/vga.h"

namespace testing_support {

class VgaFixture : public ::testing::Test {
 protected:
  static constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;

  VgaFixture() {
    platform::InstallVga(machine);
    vga = platform::FindVga(machine);
  }

  void Gc(std::uint8_t index, std::uint8_t value) {
    machine.ports.Out(0x3CE, index);
    machine.ports.Out(0x3CF, value);
  }
  void MapMask(std::uint8_t value) {
    machine.ports.Out(0x3C4, 2);
    machine.ports.Out(0x3C5, value);
  }
  // One byte into one plane at `offset` through the A000h window (write mode 0).
  void PutPlaneByte(int plane, std::uint16_t offset, std::uint8_t value) {
    MapMask(static_cast<std::uint8_t>(1 << plane));
    machine.memory.Write8(VIDEO_SEGMENT, offset, value);
    MapMask(0x0F);
  }

  platform::Machine machine;
  platform::Vga* vga = nullptr;
};

}  // namespace testing_support
