// The mixer's vector loops for x86-64 with AVX-512 byte permutes (VBMI):
// a 128-byte table is two registers that one permute indexes, so the
// VolumeTable row and the ClipTable stay lookups, 64 bytes at a time.
#include "mixer/vector_forms.h"

#include "mixer/processor_features.h"
#include "mixer/tables.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>

// GCC 12's intrinsics start some results from a register left undefined on
// purpose, and warn at every use that it is used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Only these routines use the instructions, and only after the processor
// has said it has them; the rest of the program is built for any x86-64.
#define BYTE_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace {

constexpr std::uint16_t LANES = 64;
constexpr std::uint64_t ALL_LANES = ~std::uint64_t{0};
// Shorter segments cost less one byte at a time than setting up the registers.
constexpr std::uint16_t SHORTEST_RUN = 16;

bool BytePermutesPresent() { return Processor().avx512vbmi; }

// The lanes 0..n-1 of a pass (n at most 64).
std::uint64_t FirstLanes(std::size_t n) { return n >= LANES ? ALL_LANES : (std::uint64_t{1} << n) - 1; }

// The frames of a pass in ring order: byte 2j from the first register's
// byte j, byte 2j + 1 from the second's; frames 0..31, then 32..63.
constexpr std::array<std::uint8_t, 2 * LANES> InterleaveOrder() {
  std::array<std::uint8_t, 2 * LANES> order{};
  for (int j = 0; j < LANES; ++j) {
    order[2 * j] = static_cast<std::uint8_t>(j);
    order[2 * j + 1] = static_cast<std::uint8_t>(LANES + j);
  }
  return order;
}
alignas(64) constexpr std::array<std::uint8_t, 2 * LANES> INTERLEAVE_ORDER = InterleaveOrder();

constexpr std::array<std::uint8_t, LANES> LaneNumbers() {
  std::array<std::uint8_t, LANES> lanes{};
  for (int k = 0; k < LANES; ++k) lanes[k] = static_cast<std::uint8_t>(k);
  return lanes;
}
alignas(64) constexpr std::array<std::uint8_t, LANES> LANE_NUMBERS = LaneNumbers();

// t[0..3] hold a 256-byte table: each permute indexes 128 bytes by the low
// seven bits of every index byte, bit 7 picks the half.
BYTE_PERMUTES inline __m512i Lookup256(const __m512i* t, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(t[0], index, t[1]);
  const __m512i high = _mm512_permutex2var_epi8(t[2], index, t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The byte indices (fraction + p) >> 16 of a pass's 64 outputs, from the
// products p held in four registers of 16 lanes.
BYTE_PERMUTES inline __m512i PassIndices(const __m512i* products, std::uint32_t fraction) {
  const __m512i f = _mm512_set1_epi32(static_cast<int>(fraction));
  __m128i part[4];
  for (int q = 0; q < 4; ++q) part[q] = _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(f, products[q]), 16));
  __m512i indices = _mm512_castsi128_si512(part[0]);
  indices = _mm512_inserti32x4(indices, part[1], 1);
  indices = _mm512_inserti32x4(indices, part[2], 2);
  return _mm512_inserti32x4(indices, part[3], 3);
}

// The products of a whole pass split once per run: their whole bytes, and
// their 16-bit fractions for the carry. Adding a pass's fraction f moves
// the index of an output on by one exactly where its own fraction is above
// 0FFFFh - f, which two compares find for all 64 at once.
struct SplitProducts {
  __m512i whole;
  __m512i fraction[2];  // outputs 0..31, 32..63
};

BYTE_PERMUTES inline SplitProducts Split(const __m512i* products) {
  SplitProducts split;
  split.whole = PassIndices(products, 0);
  for (int h = 0; h < 2; ++h) {
    const __m256i low = _mm512_cvtepi32_epi16(products[2 * h]);
    split.fraction[h] = _mm512_inserti64x4(_mm512_castsi256_si512(low), _mm512_cvtepi32_epi16(products[2 * h + 1]), 1);
  }
  return split;
}

BYTE_PERMUTES inline __m512i CarriedIndices(const SplitProducts& split, std::uint32_t fraction) {
  const __m512i limit = _mm512_set1_epi16(static_cast<short>(0xFFFF - fraction));
  const __mmask64 carry = _mm512_kunpackd(_mm512_cmpgt_epu16_mask(split.fraction[1], limit),
                                          _mm512_cmpgt_epu16_mask(split.fraction[0], limit));
  return _mm512_mask_sub_epi8(split.whole, carry, split.whole, _mm512_set1_epi8(-1));
}

// The bytes of a pass from its lowest read to its highest, reach on from
// the lowest. The loads of a pass leave every other byte alone: the sample
// may end right there, beside another block.
BYTE_PERMUTES inline __m512i LoadReads(const std::uint8_t* data, std::uint32_t lowest, std::uint32_t reach) {
  const std::uint32_t highest = ((lowest & 0xFFFF) + reach) >> 16;  // at most 63
  return _mm512_maskz_loadu_epi8(ALL_LANES >> (LANES - 1 - highest), data + (lowest >> 16));
}

// Below one byte per sample, the reads of 64 outputs lie in at most 64
// bytes from the lowest one. Forward, output k reads at position + k * step;
// backward at position - k * step, which is lowest + (63 - k) * step, so
// there the products count down. The last pass may be short: backward its
// products move down by the outputs it lacks, and it stores only its own.
BYTE_PERMUTES void ResampleRun(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                               std::uint16_t step, std::uint32_t& moved, bool forward) {
  const __m512i ascending = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  __m512i products[4];
  for (int q = 0; q < 4; ++q) {
    const __m512i k = forward ? _mm512_add_epi32(ascending, _mm512_set1_epi32(16 * q))
                              : _mm512_sub_epi32(_mm512_set1_epi32(LANES - 1 - 16 * q), ascending);
    products[q] = _mm512_mullo_epi32(k, _mm512_set1_epi32(step));
  }
  __m512i volume[4];
  for (int q = 0; q < 4; ++q) volume[q] = _mm512_loadu_si512(row + LANES * q);
  std::uint32_t position = moved;  // a register, not memory the stores could reach
  if (m >= LANES) {
    const SplitProducts split = Split(products);
    const std::uint32_t span = std::uint32_t{LANES - 1} * step;
    const std::uint32_t advance = std::uint32_t{LANES} * step;
    const __m512i laneNumbers = _mm512_load_si512(LANE_NUMBERS.data());
    const __m512i highestLane = _mm512_set1_epi8(forward ? LANES - 1 : 0);
    for (; m >= LANES; m = static_cast<std::uint16_t>(m - LANES)) {
      const std::uint32_t lowest = forward ? position : position - span;
      const __m512i indices = CarriedIndices(split, lowest & 0xFFFF);
      // Up to the highest read, output 63's forward, output 0's backward.
      const __mmask64 needed = _mm512_cmple_epu8_mask(laneNumbers, _mm512_permutexvar_epi8(highestLane, indices));
      const __m512i bytes = _mm512_maskz_loadu_epi8(needed, data + (lowest >> 16));
      const __m512i samples = _mm512_permutexvar_epi8(indices, bytes);
      _mm512_storeu_si512(out, Lookup256(volume, samples));
      out += LANES;
      position = forward ? position + advance : position - advance;
    }
  }
  if (m != 0) {
    const std::uint32_t reach = std::uint32_t{m - 1u} * step;
    const std::uint32_t lowest = forward ? position : position - reach;
    if (!forward) {
      const __m512i lacking = _mm512_set1_epi32(static_cast<int>((LANES - m) * std::uint32_t{step}));
      for (auto& p : products) p = _mm512_sub_epi32(p, lacking);
    }
    const __m512i samples = _mm512_permutexvar_epi8(PassIndices(products, lowest & 0xFFFF), LoadReads(data, lowest, reach));
    _mm512_mask_storeu_epi8(out, FirstLanes(m), Lookup256(volume, samples));
    position = forward ? position + m * std::uint32_t{step} : position - m * std::uint32_t{step};
  }
  moved = position;
}

// A frame's two sums (0..510) through the 512-byte ClipTable in clip[0..7]:
// the byte sum holds their low eight bits, carry the ninth.
BYTE_PERMUTES inline __m512i Clip(const __m512i* clip, __m512i low, __mmask64 carry) {
  return _mm512_mask_blend_epi8(carry, Lookup256(clip, low), Lookup256(clip + 4, low));
}

// 64 frames a pass: the four channels' bytes side by side, paired and
// interleaved into ring order, summed as bytes with the carry kept apart.
BYTE_PERMUTES void FoldPasses(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames) {
  __m512i clip[8];
  for (int q = 0; q < 8; ++q) clip[q] = _mm512_loadu_si512(ClipTable + LANES * q);
  const __m512i order[2] = {_mm512_load_si512(INTERLEAVE_ORDER.data()),
                            _mm512_load_si512(INTERLEAVE_ORDER.data() + LANES)};
  for (std::size_t j = 0; j < frames; j += LANES) {
    const std::size_t n = frames - j;
    const __mmask64 in = FirstLanes(n);
    const std::uint8_t* r = first + j;
    const __m512i r1 = _mm512_maskz_loadu_epi8(in, r);
    const __m512i r2 = _mm512_maskz_loadu_epi8(in, r + stride);
    const __m512i r3 = _mm512_maskz_loadu_epi8(in, r + 2 * stride);
    const __m512i r4 = _mm512_maskz_loadu_epi8(in, r + 3 * stride);
    for (std::size_t h = 0; h < 2; ++h) {
      const __m512i a = _mm512_permutex2var_epi8(r2, order[h], r1);
      const __m512i b = _mm512_permutex2var_epi8(r3, order[h], r4);
      const __m512i low = _mm512_add_epi8(a, b);
      const __mmask64 carry = _mm512_cmplt_epu8_mask(low, a);
      const std::size_t bytes = 2 * n > LANES * h ? 2 * n - LANES * h : 0;
      _mm512_mask_storeu_epi8(dest + 2 * j + LANES * h, FirstLanes(bytes), Clip(clip, low, carry));
    }
  }
}

// A running sum of 32 words at once: each step adds the words s lanes
// below (s = 1, 2, 4, 8, 16), then the total so far from the last pass.
BYTE_PERMUTES void RunningSumPasses(const std::uint8_t* x, std::uint16_t* sums, int count) {
  constexpr int WORDS = 32;
  __m512i below[5];
  __mmask32 kept[5];
  for (int t = 0; t < 5; ++t) {
    const int s = 1 << t;
    alignas(64) std::uint16_t from[WORDS];
    for (int i = 0; i < WORDS; ++i) from[i] = static_cast<std::uint16_t>(i >= s ? i - s : 0);
    below[t] = _mm512_load_si512(from);
    kept[t] = static_cast<__mmask32>(~((std::uint32_t{1} << s) - 1));
  }
  const __m512i lastLane = _mm512_set1_epi16(WORDS - 1);
  __m512i total = _mm512_set1_epi16(static_cast<short>(sums[0]));
  int n = 0;
  for (; n + WORDS <= count; n += WORDS) {
    __m512i v = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + n)));
    for (int t = 0; t < 5; ++t) v = _mm512_add_epi16(v, _mm512_maskz_permutexvar_epi16(kept[t], below[t], v));
    v = _mm512_add_epi16(v, total);
    _mm512_storeu_si512(sums + n + 1, v);
    total = _mm512_permutexvar_epi16(lastLane, v);
  }
  std::uint16_t sum = sums[n];
  for (; n < count; ++n) {
    sum = static_cast<std::uint16_t>(sum + x[n]);
    sums[n + 1] = sum;
  }
}

std::uint16_t ResampleSegment(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                              std::uint16_t step, std::uint32_t& position, bool forward) {
  if (m < SHORTEST_RUN) return 0;
  ResampleRun(out, m, data, row, step, position, forward);
  return m;
}

}  // namespace

const VectorLoops BYTE_PERMUTE_LOOPS = {"avx512vbmi", BytePermutesPresent, ResampleSegment, FoldPasses, RunningSumPasses};

#endif
