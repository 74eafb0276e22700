// The loops over every byte of a block, a second time for processors with
// byte-permute instructions (AVX-512 VBMI): the mixer's resampling of a
// segment and folding of a block, and the analyser's running sums. A 128-byte table is two registers that one permute indexes, so
// the VolumeTable row and the ClipTable stay lookups, 64 bytes at a time,
// and give exactly the bytes of the portable loops. Those remain for every
// other processor and for the page.
#pragma once
#include <cstddef>
#include <cstdint>

// Set to keep the portable loops where the vector ones would run; the tests
// play both on the same machine.
extern bool PortableLoopsOnly;

// Renders a segment's m samples: output k reads data[(position +/- k *
// step) >> 16] through row, every read one the portable loop makes and no
// other. Moves position on and returns how many samples it rendered: m, or
// 0 for a segment too short to pay and where the vector loops do not run.
std::uint16_t ResampleVector(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                             std::uint16_t step, std::uint32_t& position, bool forward);

// Folds frames of the four render buffers (stride bytes apart, each read
// from first on) into dest as the ring wants them: byte 2j the ClipTable of
// channels 2 + 3, byte 2j + 1 of channels 1 + 4. False where the vector
// loops do not run.
bool FoldVector(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames);

// The analyser's running sums of x[0..count-1] in 16 bits: sums[n + 1] =
// sums[n] + x[n], from the sums[0] that is there. False where the vector
// loops do not run.
bool RunningSumsVector(const std::uint8_t* x, std::uint16_t* sums, int count);
