#include "mixer/output.h"

#include <cstddef>
#include <cstring>

#include "card/pcm.h"
#include "display/hooks.h"
#include "mixer/tables.h"
#include "mixer/vector_kernels.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

namespace {
constexpr OutputStateRecord OUTPUT_STATE_START = {
    .blockFill = 0,
    .renderOffset = 0,
    .blockStart = 0,
    .firstBlockPending = 0xFF,
    .RingHalfSeg = {0, 0},
    .FillHalf = 0,
    .ChannelScopeEntry = ChannelScopeHook,
    .OutputScopeEntry = OutputScopeHook,
};

constexpr std::uint16_t OTHER_HALF = 2;
constexpr std::uint32_t HALF_BYTES = 2u * BlockSize;

// The sums of a block's frames in ring order: byte 2j of the ring from
// channels 2 and 3, byte 2j + 1 from channels 1 and 4. They are taken for
// the whole buffers in one pass that needs no table, then each goes through
// the ClipTable on its own.
std::uint16_t FrameSums[2 * BlockSize];

void SumChannels() {
  const std::uint8_t* r1 = RenderBuffers;
  const std::uint8_t* r2 = r1 + BlockSize;
  const std::uint8_t* r3 = r2 + BlockSize;
  const std::uint8_t* r4 = r3 + BlockSize;
  for (std::size_t j = 0; j < BlockSize; ++j) {
    FrameSums[2 * j] = static_cast<std::uint16_t>(r2[j] + r3[j]);
    FrameSums[2 * j + 1] = static_cast<std::uint16_t>(r1[j] + r4[j]);
  }
}

// Two frames per pass (blockFill is even).
void FoldBlock(std::uint8_t* dest) {
  if (FoldVector(dest, RenderBuffers + OutputState.blockStart, BlockSize, OutputState.blockFill)) return;
  SumChannels();
  const std::uint16_t* sum = FrameSums + 2 * std::size_t{OutputState.blockStart};
  const std::size_t bytes = 2 * std::size_t{OutputState.blockFill};
  for (std::size_t i = 0; i < bytes; i += 4) {
    dest[i] = ClipTable[sum[i]];
    dest[i + 1] = ClipTable[sum[i + 1]];
    dest[i + 2] = ClipTable[sum[i + 2]];
    dest[i + 3] = ClipTable[sum[i + 3]];
  }
}

}  // namespace

std::uint8_t RenderBuffers[4 * BlockSize];
bool CourseOnly = false;
OutputStateRecord OutputState = OUTPUT_STATE_START;

void OutputBlock() {
  const std::uint16_t half = OutputState.RingHalfSeg[(OutputState.FillHalf >> 1) & 1];
  const bool drawn = !SkipRequest && !CourseOnly;
  if (drawn) OutputState.ChannelScopeEntry(OutputState.blockStart);
  // A ring that was never set up (segment 0) would put the block over the
  // interrupt vectors; the block is then dropped.
  std::uint8_t* dest = half != 0 && !CourseOnly ? pc::Span(half, 0, HALF_BYTES) : nullptr;
  if (dest && OutputState.blockFill <= BlockSize - OutputState.blockStart) FoldBlock(dest);
  if (drawn) OutputState.OutputScopeEntry(half);
  if (OutputState.firstBlockPending) {
    PcmStart();
    OutputState.firstBlockPending = 0;
  }
  OutputState.FillHalf ^= OTHER_HALF;
  OutputState.blockStart = 0;
  OutputState.renderOffset = 0;
  OutputState.blockFill = 0;
}

void ResetOutputState() {
  OutputState = OUTPUT_STATE_START;
  std::memset(RenderBuffers, 0, sizeof RenderBuffers);
}
