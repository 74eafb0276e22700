// The channel renderer: resamples each channel's sample data at its pitch,
// scales it by its volume and writes it into the channel's render buffer.
#pragma once
#include <cstdint>

// Renders n samples of channels 1..4 into the RenderBuffers at renderOffset
// and moves each channel's position, modes and held value on. Pitch and
// volume are constant during one call; renderOffset and blockFill are the
// caller's to advance.
void RenderChannels(std::uint16_t n);
