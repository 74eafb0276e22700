// The mixer's vector loops for x86-64 with AVX2, 32 bytes a pass: VPSHUFB
// shuffles each 16-byte lane by its own indices, so every table piece sits
// in both lanes and each lane resamples a group of 16 outputs of its own.
#include "mixer/vector_forms.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "app/build_config.h"
#include "mixer/processor_features.h"
#include "mixer/tables.h"
#include "mixer/window_tables.h"

#define FORM_FOLDS
#define FORM __attribute__((target("avx2")))

namespace {

using V = std::uint8_t __attribute__((vector_size(32)));
using V16 = std::uint16_t __attribute__((vector_size(32)));

FORM inline __m256i M(V v) { return reinterpret_cast<__m256i>(v); }
FORM inline const __m128i* Half(const std::uint8_t* p) { return reinterpret_cast<const __m128i*>(p); }
FORM inline V Piece(const std::uint8_t* p) {
  return reinterpret_cast<V>(_mm256_broadcastsi128_si256(_mm_loadu_si128(Half(p))));
}
// PSHUFB zeroes where an index has bit 7 set and reads its low four bits.
#define FORM_SHUFFLE_WRAPS
FORM inline V Shuffle(V table, V index) { return reinterpret_cast<V>(_mm256_shuffle_epi8(M(table), M(index))); }
// The blend reads bit 7 alone; the word shift brings bit K there in both bytes.
template <int K>
FORM inline V Bit(V x) {
  return reinterpret_cast<V>(_mm256_slli_epi16(M(x), 7 - K));
}
FORM inline V Pick(V mask, V a, V b) { return reinterpret_cast<V>(_mm256_blendv_epi8(M(a), M(b), M(mask))); }
// The pack works lane by lane, as the groups do.
FORM inline V Narrow(V16 a, V16 b) {
  return reinterpret_cast<V>(_mm256_packs_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
FORM inline V16 LaneWords(const std::uint16_t* w) {
  return reinterpret_cast<V16>(
      _mm256_set_m128i(_mm_set1_epi16(static_cast<short>(w[1])), _mm_set1_epi16(static_cast<short>(w[0]))));
}
FORM inline V Windows(const std::uint8_t* const* p) { return reinterpret_cast<V>(_mm256_loadu2_m128i(Half(p[1]), Half(p[0]))); }
// The unpacks interleave within lanes: frames 0..7 and 16..23, 8..15 and
// 24..31; the lane swaps put them in order.
FORM inline void StoreInterleaved(std::uint8_t* dest, V even, V odd) {
  const __m256i low = _mm256_unpacklo_epi8(M(even), M(odd));
  const __m256i high = _mm256_unpackhi_epi8(M(even), M(odd));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

#include "mixer/shuffle_loops.h"

// Sixteen sums a pass: the bytes widened to words, their sums within each
// lane by three adds of the lane shifted up by one, two and four words, the
// low lane's total onto the high lane, and the sum before the pass on top.
// The passes depend on each other only through the add of the pass's total.
FORM void RunningSums(const std::uint8_t* x, std::uint16_t* sums, int count) {
  __m256i before = _mm256_set1_epi16(static_cast<short>(sums[0]));
  int n = 0;
  for (; n + 16 <= count; n += 16) {
    __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + n)));
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
    // Each lane's last word in all of its words.
    const __m256i high = _mm256_shufflehi_epi16(v, 0xFF);
    const __m256i laneTotals = _mm256_unpackhi_epi64(high, high);
    v = _mm256_add_epi16(v, _mm256_permute2x128_si256(laneTotals, laneTotals, 0x08));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + n + 1), _mm256_add_epi16(v, before));
    const __m256i passTotal = _mm256_add_epi16(laneTotals, _mm256_permute2x128_si256(laneTotals, laneTotals, 0x00));
    before = _mm256_add_epi16(before, _mm256_permute2x128_si256(passTotal, passTotal, 0x11));
  }
  for (; n < count; ++n) sums[n + 1] = static_cast<std::uint16_t>(sums[n] + x[n]);
}

bool Present() { return Processor().avx2; }

}  // namespace

const VectorLoops AVX2_LOOPS = {"avx2", Present, ResampleGroups, FoldFrames, RunningSums};

#endif
