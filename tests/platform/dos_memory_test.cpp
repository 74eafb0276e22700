// DOS memory blocks on the control-block chain.
#include <gtest/gtest.h>

#include "platform/machine.h"

namespace {

TEST(DosMemory, AllocateFreeAndResizeKeepTheChainSound) {
  platform::Machine m;
  const std::uint16_t largest = m.dosMemory.LargestFree();
  EXPECT_EQ(largest, 600 * 64);
  const auto a = m.dosMemory.Allocate(0x100);
  const auto b = m.dosMemory.Allocate(0x200);
  ASSERT_FALSE(a.carry);
  ASSERT_FALSE(b.carry);
  EXPECT_EQ(b.ax, a.ax + 0x101);  // one paragraph of control block between them
  EXPECT_FALSE(m.dosMemory.Free(a.ax).carry);
  // First fit: a smaller block goes into the hole that was freed.
  const auto c = m.dosMemory.Allocate(0x80);
  EXPECT_EQ(c.ax, a.ax);
  // Growing into a used block fails and tells how far it could grow.
  const auto grow = m.dosMemory.Resize(c.ax, 0x200);
  EXPECT_TRUE(grow.carry);
  EXPECT_EQ(grow.ax, platform::DOS_INSUFFICIENT_MEMORY);
  EXPECT_EQ(grow.bx, 0x100);
  EXPECT_FALSE(m.dosMemory.Resize(c.ax, 0x100).carry);
  // A segment that is no block is refused.
  EXPECT_TRUE(m.dosMemory.Free(static_cast<std::uint16_t>(c.ax + 5)).carry);
  // Asking for too much gives the largest block in BX.
  const auto huge = m.dosMemory.Allocate(0xFFFF);
  EXPECT_TRUE(huge.carry);
  EXPECT_EQ(huge.bx, m.dosMemory.LargestFree());
}

TEST(DosMemory, FreeMemoryFollowsTheMachineOption) {
  platform::MachineConfig config;
  config.freeMemoryKb = 100;
  platform::Machine m(config);
  EXPECT_EQ(m.dosMemory.LargestFree(), 100 * 64);
  const auto blocks = m.dosMemory.Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].segment + blocks[0].paragraphs, 0xA000);
}

}  // namespace
