// Output assembly: folding the render buffers into ring frames, the order
// of the ring halves, the display entries and the card start.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mixer/output.h"
#include "mixer/tables.h"
#include "platform/pc.h"
#include "replay/sequencer.h"
#include "tests/player/ring_render.h"

namespace {

// Drives OutputBlock directly on hand-filled render buffers and reads back the ring half it wrote.
// The fixture stores two probes as the display entries; they append to a shared list, so a test
// can tell which entries ran, in what order and with what argument. A test fills the buffers,
// calls OutputBlock, then checks the ring bytes and the OutputState fields that choose the next
// half.
struct HookCall {
  char which;  // 'c' channel scopes, 'o' output scope
  std::uint16_t argument;
};
std::vector<HookCall> hookCalls;
void ChannelProbe(std::uint16_t start) { hookCalls.push_back({'c', start}); }
void OutputProbe(std::uint16_t half) { hookCalls.push_back({'o', half}); }

class Output : public ::testing::Test {
 protected:
  // The call list is global and outlives a test, so it is emptied here before the probes can add
  // to it.
  void SetUp() override {
    hookCalls.clear();
    OutputState.ChannelScopeEntry = ChannelProbe;
    OutputState.OutputScopeEntry = OutputProbe;
  }
  // Leaves the state of a completely rendered block. OutputBlock zeroes both counters, so this has
  // to run again before each further full block.
  static void FillBuffers(std::uint8_t value) {
    for (auto& b : RenderBuffers) b = value;
    OutputState.blockFill = BlockSize;
    OutputState.renderOffset = BlockSize;
  }
  // Channels count from 1 and their buffers lie end to end: channel 3, sample 5 is index 2 *
  // BlockSize + 5.
  static void SetSample(int channel, int j, std::uint8_t value) { RenderBuffers[(channel - 1) * BlockSize + j] = value; }
  ring_render::RingEnvironment env;
};

TEST_F(Output, FramesFoldChannelPairsThroughTheClipTable) {
  struct Case {
    std::uint8_t r1, r2, r3, r4;
    std::uint8_t byte0, byte1;
  };
  // Byte 0 comes from r2 + r3 and byte 1 from r1 + r4. In the third row these are 256, giving 128,
  // and 255 + 128 = 383, giving 196.
  const Case cases[] = {
      {128, 128, 128, 128, 128, 128},  // silence
      {255, 0, 0, 255, 0, 255},        // sums 0 and 510
      {255, 128, 128, 128, 128, 196},  // one channel at full swing is scaled down
      {0, 128, 128, 128, 128, 59},
      {128, 255, 128, 128, 196, 128},  // channels 2 and 3 go to the first byte
      {128, 128, 0, 128, 59, 128},
  };
  FillBuffers(128);
  int j = 0;
  for (const auto& c : cases) {
    SetSample(1, j, c.r1);
    SetSample(2, j, c.r2);
    SetSample(3, j, c.r3);
    SetSample(4, j, c.r4);
    ++j;
  }
  OutputBlock();
  const auto half = ring_render::RingHalf(0);
  j = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(half[2 * j], c.byte0) << "frame " << j;
    EXPECT_EQ(half[2 * j + 1], c.byte1) << "frame " << j;
    ++j;
  }
  for (std::size_t i = 2 * j; i < half.size(); ++i) ASSERT_EQ(half[i], 128) << i;
}

// A block that is not full folds its own frames and no more; every frame
// is the ClipTable of its two sums, wherever it lies in a pass.
TEST_F(Output, PartBlockFoldsItsFramesOnly) {
  // A fixed seed repeats the same bytes on each run; the top byte is taken because the low bits of
  // such a generator vary least.
  std::uint32_t seed = 99;
  for (auto& b : RenderBuffers) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  for (const std::uint16_t fill : {2, 6, 1000}) {
    // Read before the call, since OutputBlock moves FillHalf on. Its values 0 and 2 become half 0
    // and 1.
    const int target = OutputState.FillHalf >> 1;
    // The third pass returns to the half the first one wrote, so old frames must be wiped for the
    // tail check to hold.
    std::memset(pc::Span(OutputState.RingHalfSeg[target], 0, 2 * BlockSize), 0x80, 2 * BlockSize);
    OutputState.blockFill = fill;
    OutputBlock();
    const auto half = ring_render::RingHalf(target);
    for (int j = 0; j < fill; ++j) {
      const auto* r = RenderBuffers + j;
      ASSERT_EQ(half[2 * j], ClipTable[r[BlockSize] + r[2 * BlockSize]]) << "fill " << fill << " frame " << j;
      ASSERT_EQ(half[2 * j + 1], ClipTable[r[0] + r[3 * BlockSize]]) << "fill " << fill << " frame " << j;
    }
    for (std::size_t i = 2 * fill; i < half.size(); ++i) ASSERT_EQ(half[i], 0x80) << "fill " << fill << " byte " << i;
  }
}

TEST_F(Output, BlocksAlternateBetweenTheHalvesAndEmptyTheBuffers) {
  EXPECT_EQ(OutputState.firstBlockPending, 0xFF);
  FillBuffers(255);
  OutputBlock();
  EXPECT_EQ(OutputState.firstBlockPending, 0);
  EXPECT_EQ(OutputState.FillHalf, 2);
  EXPECT_EQ(OutputState.blockFill, 0);
  EXPECT_EQ(OutputState.renderOffset, 0);
  EXPECT_EQ(OutputState.blockStart, 0);
  FillBuffers(0);
  OutputBlock();
  EXPECT_EQ(OutputState.FillHalf, 0);
  EXPECT_EQ(OutputState.firstBlockPending, 0);
  // Checked only after both blocks, so a second block landing in the first half would show.
  for (auto v : ring_render::RingHalf(0)) ASSERT_EQ(v, 255);  // 510
  for (auto v : ring_render::RingHalf(1)) ASSERT_EQ(v, 0);    // 0
}

TEST_F(Output, DisplayEntriesAreSkippedWhileASkipIsPending) {
  FillBuffers(128);
  SkipRequest = 0xFF;
  OutputBlock();
  EXPECT_TRUE(hookCalls.empty());
  FillBuffers(128);
  SkipRequest = 0;
  OutputBlock();
  ASSERT_EQ(hookCalls.size(), 2u);
  EXPECT_EQ(hookCalls[0].which, 'c');
  EXPECT_EQ(hookCalls[0].argument, 0);
  EXPECT_EQ(hookCalls[1].which, 'o');
  // The skipped block still used up half 0, so this one lies in half 1.
  EXPECT_EQ(hookCalls[1].argument, OutputState.RingHalfSeg[1]);
}

TEST_F(Output, ARingNeverSetUpIsLeftAlone) {
  // Segment 0 marks a half without memory; writing there would hit the interrupt vectors at 0:0.
  OutputState.RingHalfSeg[0] = 0;
  FillBuffers(255);
  const std::uint8_t vector0 = pc::Peek(0, 0);
  OutputBlock();
  EXPECT_EQ(pc::Peek(0, 0), vector0);
  // The block still counts as output: the half advances and the buffers empty.
  EXPECT_EQ(OutputState.FillHalf, 2);
  EXPECT_EQ(OutputState.blockFill, 0);
}

}  // namespace
