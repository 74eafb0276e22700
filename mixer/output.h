// Output assembly: four render buffers folded into stereo frames of the ring.
#pragma once
#include <cstdint>

#include "app/build_config.h"

// Four buffers of BlockSize bytes one after the other, channel 1 first.
extern std::uint8_t RenderBuffers[4 * BlockSize];
// The output block state, the ring halves and the display entries.
struct OutputStateRecord {
  std::uint16_t blockFill;         // samples per channel rendered into the current block
  std::uint16_t renderOffset;      // where the renderer writes next in each RenderBuffer
  std::uint16_t blockStart;        // where the current block starts in the RenderBuffers
  std::uint8_t firstBlockPending;  // 0FFh until the first block has been written
  // The two halves of the DMA ring (paragraph addresses) and the byte offset
  // (0 or 2) of the entry that receives the next block.
  std::uint16_t RingHalfSeg[2];
  std::uint16_t FillHalf;
  // The display entries OutputBlock calls for each block; they are the
  // display's hooks. Tests put probes in their place.
  void (*ChannelScopeEntry)(std::uint16_t blockStart);
  void (*OutputScopeEntry)(std::uint16_t ringHalf);
};
extern OutputStateRecord OutputState;

// Set by the host while it only follows the song's course on a machine of
// its own: that run renders no sound and draws nothing, because none of it is
// heard or seen and the song's course does not depend on what the channels
// play. The program never sets it.
extern bool CourseOnly;

// Folds the rendered block into the ring half FillHalf names, lets the
// display draw from it (not while a skip is pending), starts the card after
// the very first block and empties the buffers for the next one.
void OutputBlock();

// The output state back to its start value.
void ResetOutputState();
