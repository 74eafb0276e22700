// The loops over every byte of a block, a second time in vector form: the
// mixer's resampling of a segment and folding of a block, and the
// analyser's running sums. The build holds a form for each kind of
// processor it may meet (x86-64: SSE4.1, AVX2, AVX-512 with byte permutes;
// 64-bit ARM: NEON; the page: WebAssembly's SIMD128 where it is built with
// it), and the fastest one this processor runs is chosen when first used.
// Every value still comes from the VolumeTable and the ClipTable, so each
// form gives exactly the bytes of the portable loops, which stay as form 0.
#pragma once
#include <cstddef>
#include <cstdint>

// The forms this build holds: 0 the portable loops, then the vector forms
// from the slowest to the fastest.
int VectorFormCount();
const char* VectorFormName(int form);
bool VectorFormRuns(int form);  // this processor has its instructions
int CurrentVectorForm();
// For the tests and the benchmark: false, and nothing changes, where the
// processor lacks the form.
bool UseVectorForm(int form);

// Renders the first samples of a segment of m: output k reads
// data[(position +/- k * step) >> 16] through row, and nothing outside the
// bytes the portable loop reads. Moves position on and returns how many it
// rendered (0 for a segment too short to pay, or with the portable loops);
// the portable loop renders the rest.
std::uint16_t ResampleVector(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                             std::uint16_t step, std::uint32_t& position, bool forward);

// Folds frames of the four render buffers (stride bytes apart, each read
// from first on) into dest as the ring wants them: byte 2j the ClipTable of
// channels 2 + 3, byte 2j + 1 of channels 1 + 4. False where the portable
// loops run.
bool FoldVector(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames);

// The analyser's running sums of x[0..count-1] in 16 bits: sums[n + 1] =
// sums[n] + x[n], from the sums[0] that is there. False where the form
// leaves them to the portable loop.
bool RunningSumsVector(const std::uint8_t* x, std::uint16_t* sums, int count);
