#include "mixer/output.h"

#include "card/pcm.h"
#include "display/hooks.h"
#include "mixer/tables.h"
#include "platform/pc.h"
#include "replay/sequencer.h"

std::uint8_t RenderBuffers[4 * BlockSize];
std::uint16_t blockFill = 0;
std::uint16_t renderOffset = 0;
std::uint16_t blockStart = 0;
std::uint8_t firstBlockPending = 0xFF;
std::uint16_t RingHalfSeg[2] = {0, 0};
std::uint16_t FillHalf = 0;
void (*ChannelScopeEntry)(std::uint16_t) = ChannelScopeHook;
void (*OutputScopeEntry)(std::uint16_t) = OutputScopeHook;

namespace {

constexpr std::uint16_t OTHER_HALF = 2;
constexpr std::uint32_t HALF_BYTES = 2u * BlockSize;

// Frame j: byte 0 from channels 2 and 3, byte 1 from channels 1 and 4.
void FoldBlock(std::uint8_t* dest) {
  const std::uint8_t* r1 = RenderBuffers + blockStart;
  const std::uint8_t* r2 = r1 + BlockSize;
  const std::uint8_t* r3 = r2 + BlockSize;
  const std::uint8_t* r4 = r3 + BlockSize;
  for (std::uint16_t j = 0; j < blockFill; j += 2) {
    dest[0] = ClipTable[r2[j] + r3[j]];
    dest[1] = ClipTable[r1[j] + r4[j]];
    dest[2] = ClipTable[r2[j + 1] + r3[j + 1]];
    dest[3] = ClipTable[r1[j + 1] + r4[j + 1]];
    dest += 4;
  }
}

}  // namespace

void OutputBlock() {
  const std::uint16_t half = RingHalfSeg[(FillHalf >> 1) & 1];
  if (!SkipRequest) ChannelScopeEntry(blockStart);
  // A ring that was never set up (segment 0) would put the block over the
  // interrupt vectors; the block is then dropped.
  std::uint8_t* dest = half != 0 ? pc::Span(half, 0, HALF_BYTES) : nullptr;
  if (dest && blockFill <= BlockSize - blockStart) FoldBlock(dest);
  if (!SkipRequest) OutputScopeEntry(half);
  if (firstBlockPending) {
    PcmStart();
    firstBlockPending = 0;
  }
  FillHalf ^= OTHER_HALF;
  blockStart = 0;
  renderOffset = 0;
  blockFill = 0;
}

void ResetOutputState() {
  blockFill = 0;
  renderOffset = 0;
  blockStart = 0;
  firstBlockPending = 0xFF;
  RingHalfSeg[0] = 0;
  RingHalfSeg[1] = 0;
  FillHalf = 0;
  ChannelScopeEntry = ChannelScopeHook;
  OutputScopeEntry = OutputScopeHook;
}
