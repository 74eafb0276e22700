// The mixer's vector loops for x86-64 with SSE4.1, 16 bytes a pass: PSHUFB
// shuffles a table's 16-byte pieces, PBLENDVB picks among them by bit 7.
#include "mixer/vector_forms.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "app/build_config.h"
#include "mixer/processor_features.h"
#include "mixer/tables.h"
#include "mixer/window_tables.h"

#define FORM_FOLDS
#define FORM __attribute__((target("sse4.1")))

namespace {

using V = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));

FORM inline __m128i M(V v) { return reinterpret_cast<__m128i>(v); }
FORM inline V Piece(const std::uint8_t* p) { return reinterpret_cast<V>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
// PSHUFB zeroes where an index has bit 7 set and reads its low four bits.
#define FORM_SHUFFLE_WRAPS
FORM inline V Shuffle(V table, V index) { return reinterpret_cast<V>(_mm_shuffle_epi8(M(table), M(index))); }
// The blend reads bit 7 alone; the word shift brings bit K there in both bytes.
template <int K>
FORM inline V Bit(V x) {
  return reinterpret_cast<V>(_mm_slli_epi16(M(x), 7 - K));
}
FORM inline V Pick(V mask, V a, V b) { return reinterpret_cast<V>(_mm_blendv_epi8(M(a), M(b), M(mask))); }
FORM inline V Narrow(V16 a, V16 b) {
  return reinterpret_cast<V>(_mm_packs_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
FORM inline V16 LaneWords(const std::uint16_t* w) { return reinterpret_cast<V16>(_mm_set1_epi16(static_cast<short>(w[0]))); }
FORM inline V Windows(const std::uint8_t* const* p) { return Piece(p[0]); }
FORM inline void StoreInterleaved(std::uint8_t* dest, V even, V odd) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi8(M(even), M(odd)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), _mm_unpackhi_epi8(M(even), M(odd)));
}

#include "mixer/shuffle_loops.h"

// Eight sums a pass: the bytes widened to words, their sums within the
// pass by three adds of the words shifted up by one, two and four, and the
// sum before the pass on top. The passes depend on each other only through
// the add of the pass's total.
FORM void RunningSums(const std::uint8_t* x, std::uint16_t* sums, int count) {
  __m128i before = _mm_set1_epi16(static_cast<short>(sums[0]));
  int n = 0;
  for (; n + 8 <= count; n += 8) {
    __m128i v = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + n)));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + n + 1), _mm_add_epi16(v, before));
    const __m128i high = _mm_shufflehi_epi16(v, 0xFF);
    before = _mm_add_epi16(before, _mm_unpackhi_epi64(high, high));
  }
  for (; n < count; ++n) sums[n + 1] = static_cast<std::uint16_t>(sums[n] + x[n]);
}

bool Present() { return Processor().sse41; }

}  // namespace

const VectorLoops SSE41_LOOPS = {"sse4.1", Present, ResampleGroups, FoldFrames, RunningSums};

#endif
