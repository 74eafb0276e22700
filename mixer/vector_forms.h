// One form of the mixer's vector loops: the routines built for one kind of
// processor, and the test whether this processor runs them. Each form lives
// in its own file, built with its instructions; vector_kernels.cpp lists
// them and picks one.
#pragma once
#include <cstddef>
#include <cstdint>

struct VectorLoops {
  const char* name;
  bool (*present)();
  // Renders the first samples of a segment (as ResampleVector) and returns
  // how many; the portable loop renders the rest.
  std::uint16_t (*resample)(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                            std::uint16_t step, std::uint32_t& position, bool forward);
  void (*fold)(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames);
  // Null where the form leaves the analyser's sums to the portable loop.
  void (*runningSums)(const std::uint8_t* x, std::uint16_t* sums, int count);
};

extern const VectorLoops BYTE_PERMUTE_LOOPS;  // x86-64 with AVX-512 VBMI
extern const VectorLoops AVX2_LOOPS;
extern const VectorLoops SSE41_LOOPS;
extern const VectorLoops NEON_LOOPS;     // 64-bit ARM
extern const VectorLoops SIMD128_LOOPS;  // WebAssembly built with SIMD128
