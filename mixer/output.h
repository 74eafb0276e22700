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

// The display entries OutputBlock calls for each block; they are the
// display's hooks. Tests put probes in their place.
extern void (*ChannelScopeEntry)(std::uint16_t blockStart);
extern void (*OutputScopeEntry)(std::uint16_t ringHalf);

// Folds the rendered block into the ring half FillHalf names, lets the
// display draw from it (not while a skip is pending), starts the card after
// the very first block and empties the buffers for the next one.
void OutputBlock();

// Block state, ring halves and display entries back to their start values.
void ResetOutputState();
