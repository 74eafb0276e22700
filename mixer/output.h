// Output assembly: four render buffers folded into stereo frames of the ring.
#pragma once
#include <cstdint>

#include "app/build_config.h"

// Four buffers of BlockSize bytes one after the other, channel 1 first.
extern std::uint8_t RenderBuffers[4 * BlockSize];
extern std::uint16_t blockFill;
extern std::uint16_t renderOffset;
extern std::uint16_t blockStart;
extern std::uint8_t firstBlockPending;
// The two halves of the DMA ring (paragraph addresses) and the byte offset
// (0 or 2) of the entry that receives the next block.
extern std::uint16_t RingHalfSeg[2];
extern std::uint16_t FillHalf;

void OutputBlock();
