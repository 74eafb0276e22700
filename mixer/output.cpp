#include "mixer/output.h"

#include <cstring>

#include "card/pcm.h"
#include "display/hooks.h"
#include "mixer/tables.h"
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

// Frame j: byte 0 from channels 2 and 3, byte 1 from channels 1 and 4.
void FoldBlock(std::uint8_t* dest) {
  const std::uint8_t* r1 = RenderBuffers + OutputState.blockStart;
  const std::uint8_t* r2 = r1 + BlockSize;
  const std::uint8_t* r3 = r2 + BlockSize;
  const std::uint8_t* r4 = r3 + BlockSize;
  for (std::uint16_t j = 0; j < OutputState.blockFill; j += 2) {
    dest[0] = ClipTable[r2[j] + r3[j]];
    dest[1] = ClipTable[r1[j] + r4[j]];
    dest[2] = ClipTable[r2[j + 1] + r3[j + 1]];
    dest[3] = ClipTable[r1[j + 1] + r4[j + 1]];
    dest += 4;
  }
}

}  // namespace

std::uint8_t RenderBuffers[4 * BlockSize];
OutputStateRecord OutputState = OUTPUT_STATE_START;

void OutputBlock() {
  const std::uint16_t half = OutputState.RingHalfSeg[(OutputState.FillHalf >> 1) & 1];
  if (!SkipRequest) OutputState.ChannelScopeEntry(OutputState.blockStart);
  // A ring that was never set up (segment 0) would put the block over the
  // interrupt vectors; the block is then dropped.
  std::uint8_t* dest = half != 0 ? pc::Span(half, 0, HALF_BYTES) : nullptr;
  if (dest && OutputState.blockFill <= BlockSize - OutputState.blockStart) FoldBlock(dest);
  if (!SkipRequest) OutputState.OutputScopeEntry(half);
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
