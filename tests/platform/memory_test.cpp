// Restore returns memory to what Remember kept, however it was written since.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace {

using platform::Memory;

TEST(MemoryRestore, UndoesByteWordAndSpanWritesAndKeepsTheRest) {
  Memory memory;
  memory.Write8(0x0040, 0x0017, 0x20);
  memory.Write8(0xF000, 0xFFF0, 0xEA);  // ROM: not written, remembered as zero
  memory.Remember();
  memory.Write8(0x0040, 0x0017, 0x55);
  memory.Write16(0x1000, 0x0FFF, 0xBEEF);  // across a page boundary
  memory.WriteFar(0xFFFF, 0x0010, {0x1234, 0x5678});  // in the high memory area
  std::uint8_t* span = memory.Span(0x2FFF, 0x0008, 0x3000);  // across several pages
  ASSERT_NE(span, nullptr);
  for (int i = 0; i < 0x3000; ++i) span[i] = static_cast<std::uint8_t>(i | 1);
  memory.Restore();
  EXPECT_EQ(memory.Read8(0x0040, 0x0017), 0x20);
  EXPECT_EQ(memory.Read16(0x1000, 0x0FFF), 0);
  EXPECT_EQ(memory.ReadFar(0xFFFF, 0x0010), (platform::FarPtr{0, 0}));
  for (std::uint32_t i = 0; i < 0x3000; i += 0x7FF) EXPECT_EQ(memory.Read8(0x2FFF, 0x0008 + i), 0) << i;
  EXPECT_EQ(memory.Read8(0xF000, 0xFFF0), 0);

  // A second run after the restore is undone as well.
  memory.Write8(0x3000, 0x0000, 0x77);
  memory.Restore();
  EXPECT_EQ(memory.Read8(0x3000, 0x0000), 0);
}

// A device behind the A000h window that gives memory no record of its own:
// memory hands it every access, at its offset in the window.
class RecordingVideo : public platform::VgaMemoryDevice {
 public:
  std::uint8_t ReadVideo(std::uint32_t offset) override {
    reads.push_back(offset);
    return 0x42;
  }
  void WriteVideo(std::uint32_t offset, std::uint8_t value) override { writes.emplace_back(offset, value); }
  std::vector<std::uint32_t> reads;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
};

TEST(VideoWindow, FloatsHighWithoutAVgaAndHandsAnotherDeviceEveryAccess) {
  Memory memory;
  memory.Write8(0xA000, 0x0010, 0x77);
  EXPECT_EQ(memory.Read8(0xA000, 0x0010), 0xFF);
  EXPECT_EQ(memory.Read8(0x9000, 0xFFFF), 0);  // the bytes either side are RAM
  memory.Write8(0xB000, 0x0000, 0x33);
  EXPECT_EQ(memory.Read8(0xB000, 0x0000), 0x33);

  RecordingVideo device;
  memory.AttachVga(&device);
  EXPECT_EQ(memory.Read8(0xA000, 0x1234), 0x42);
  EXPECT_EQ(memory.Read8(0xA800, 0x7FFF), 0x42);  // the window's last byte, AFFFFh
  memory.Write8(0xA000, 0xFFFF, 0x07);
  memory.Write8(0xB000, 0x0001, 0x44);
  EXPECT_EQ(device.reads, (std::vector<std::uint32_t>{0x1234, 0xFFFF}));
  EXPECT_EQ(device.writes, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0xFFFF, 0x07}}));
  EXPECT_EQ(memory.Read8(0xB000, 0x0001), 0x44);

  memory.AttachVga(nullptr);
  EXPECT_EQ(memory.Read8(0xA000, 0x1234), 0xFF);
  EXPECT_EQ(device.reads.size(), 2u);
}

// Listed accesses reach such a device one by one, in list order, and reach
// RAM as single writes do; a segment that only partly lies in the window
// takes each byte its own way.
TEST(VideoWindow, ListedAccessesGoOneByOneWhereTheWindowHasNoShortWay) {
  Memory memory;
  RecordingVideo device;
  memory.AttachVga(&device);
  const std::uint16_t offsets[] = {0x0010, 0x0002, 0x0010};
  memory.ReadWriteEach(0xA000, offsets, 3, 0x5A);
  memory.WriteEach(0xA100, offsets, 2, 0x06);
  EXPECT_EQ(device.reads, (std::vector<std::uint32_t>{0x0010, 0x0002, 0x0010}));
  EXPECT_EQ(device.writes, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{
                               {0x0010, 0x5A}, {0x0002, 0x5A}, {0x0010, 0x5A}, {0x1010, 0x06}, {0x1002, 0x06}}));

  const std::uint16_t across[] = {0xFFFF, 0x0000};  // AEFFFh in the window, 9F000h in RAM
  memory.WriteEach(0x9F00, across, 2, 0x77);
  EXPECT_EQ(device.writes.back(), (std::pair<std::uint32_t, std::uint8_t>{0xEFFF, 0x77}));
  EXPECT_EQ(memory.Read8(0x9F00, 0x0000), 0x77);
  memory.WriteEach(0x2000, offsets, 3, 0x31);
  EXPECT_EQ(memory.Read8(0x2000, 0x0010), 0x31);
  EXPECT_EQ(memory.Read8(0x2000, 0x0002), 0x31);
}

}  // namespace
