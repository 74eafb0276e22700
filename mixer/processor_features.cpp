/*
 * Reports which vector instruction sets are usable, which takes both the processor's CPUID bits
 * and the register states the system saves. Read goes from the oldest set to the newest and
 * returns early, leaving the later answers false.
 */
#include "mixer/processor_features.h"

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstdint>

namespace {

constexpr unsigned SSE41 = 1u << 19;  // leaf 1, ECX
constexpr unsigned OSXSAVE = 1u << 27;
constexpr unsigned AVX = 1u << 28;
constexpr unsigned AVX2 = 1u << 5;  // leaf 7, EBX
constexpr unsigned AVX512F = 1u << 16;
constexpr unsigned AVX512BW = 1u << 30;
constexpr unsigned AVX512VL = 1u << 31;
constexpr unsigned AVX512VBMI = 1u << 1;  // leaf 7, ECX
// The register states the system saves on a task switch (XCR0).
constexpr std::uint64_t YMM_STATE = 0x6;   // SSE and AVX
constexpr std::uint64_t ZMM_STATE = 0xE6;  // and the opmasks and the upper registers

std::uint64_t SavedStates() {
  std::uint32_t low, high;
  // XGETBV is an invalid instruction unless OSXSAVE is set, so Read tests that bit before calling
  // here.
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

ProcessorFeatures Read() {
  ProcessorFeatures f{};
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse41 = (c & SSE41) != 0;
  if ((c & (OSXSAVE | AVX)) != (OSXSAVE | AVX)) return f;
  const std::uint64_t states = SavedStates();
  if ((states & YMM_STATE) != YMM_STATE) return f;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.avx2 = (b & AVX2) != 0;
  const unsigned wide = AVX512F | AVX512BW | AVX512VL;
  // ZMM_STATE contains the YMM bits: a system saving only 0x6 gets avx2 but not this.
  f.avx512vbmi = (states & ZMM_STATE) == ZMM_STATE && (b & wide) == wide && (c & AVX512VBMI) != 0;
  return f;
}

}  // namespace

const ProcessorFeatures& Processor() {
  // Read runs on the first call only; later calls return the same record.
  static const ProcessorFeatures features = Read();
  return features;
}

#else

const ProcessorFeatures& Processor() {
  static const ProcessorFeatures none{};
  return none;
}

#endif
