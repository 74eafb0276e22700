// The display's two entries from the output assembly, called once per block.
#pragma once
#include <cstdint>

// `blockStart`: position of the block in the render buffers (channel 1's).
void ChannelScopeHook(std::uint16_t blockStart);
// `ringHalf`: paragraph address of the ring half just written (offset 0).
void OutputScopeHook(std::uint16_t ringHalf);
