// The mixer's vector loops for WebAssembly built with SIMD128, 16 bytes a
// pass: i8x16.swizzle picks the resampled bytes out of a 16-byte window.
// The page has no run-time choice: the build decides.
//
// The table lookups are gathers: each byte's index taken out of its lane
// and the table's entry loaded straight into the lane (v128.load8_lane),
// the lanes spread over independent vectors. In headless Chromium that
// beats both the plain loop of loads and stores and the swizzles over a
// table's 16-byte pieces: per byte of a VolumeTable row 0.22 ns against
// 0.33 for the plain loop, per byte of a block's fold through the ClipTable
// 0.27 ns against 0.61 for the portable fold and 1.0-1.3 for the swizzles
// over its 32 pieces. The analyser's running sums are vector adds too.
#include "mixer/vector_forms.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <utility>

#include "app/build_config.h"
#include "mixer/tables.h"

#define FORM

namespace {

using V = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));
using Lanes = std::make_integer_sequence<int, 16>;

inline v128_t M(V v) { return reinterpret_cast<v128_t>(v); }
inline V Piece(const std::uint8_t* p) { return reinterpret_cast<V>(wasm_v128_load(p)); }
inline V Shuffle(V table, V index) { return reinterpret_cast<V>(wasm_i8x16_swizzle(M(table), M(index))); }
inline V Narrow(V16 a, V16 b) {
  return reinterpret_cast<V>(wasm_i8x16_narrow_i16x8(reinterpret_cast<v128_t>(a), reinterpret_cast<v128_t>(b)));
}
inline V16 LaneWords(const std::uint16_t* w) { return reinterpret_cast<V16>(wasm_i16x8_splat(static_cast<short>(w[0]))); }
inline V Windows(const std::uint8_t* const* p) { return Piece(p[0]); }

// The vector's two halves in general registers: taking each index out of
// them with shifts leaves the vector unit only the loads into lanes.
struct Halves {
  std::uint64_t half[2];
  explicit Halves(v128_t x)
      : half{static_cast<std::uint64_t>(wasm_i64x2_extract_lane(x, 0)), static_cast<std::uint64_t>(wasm_i64x2_extract_lane(x, 1))} {}
  // Element k of the vector as one of 16 bytes or of 8 words.
  std::uint32_t Byte(int k) const { return static_cast<std::uint32_t>(half[k / 8] >> (8 * (k % 8))) & 0xFF; }
  std::uint32_t Word(int k) const { return static_cast<std::uint32_t>(half[k / 4] >> (16 * (k % 4))) & 0xFFFF; }
};

// Each load into a lane waits for the one before it into the same vector:
// the lanes are spread over four vectors, zero elsewhere, joined at the end.
template <int... K>
inline v128_t GatherBytes(const std::uint8_t* table, v128_t x, std::integer_sequence<int, K...>) {
  const Halves index(x);
  v128_t chain[4] = {};
  ((chain[K % 4] = wasm_v128_load8_lane(table + index.Byte(K), chain[K % 4], K)), ...);
  return wasm_v128_or(wasm_v128_or(chain[0], chain[1]), wasm_v128_or(chain[2], chain[3]));
}

#define FORM_OWN_LOOKUP
inline V Lookup256(const std::uint8_t* table, V x) { return reinterpret_cast<V>(GatherBytes(table, M(x), Lanes{})); }

#include "mixer/shuffle_loops.h"

// Eight frames: lane 2k from the ClipTable at even's word k (channels 2 +
// 3), lane 2k + 1 at odd's (channels 1 + 4), as the ring wants them.
template <int... K>
inline v128_t ClipFrames(v128_t even, v128_t odd, std::integer_sequence<int, K...>) {
  const Halves e(even), o(odd);
  v128_t evenLanes = wasm_i64x2_const(0, 0), oddLanes = evenLanes;
  ((evenLanes = wasm_v128_load8_lane(ClipTable + e.Word(K), evenLanes, 2 * K),
    oddLanes = wasm_v128_load8_lane(ClipTable + o.Word(K), oddLanes, 2 * K + 1)),
   ...);
  return wasm_v128_or(evenLanes, oddLanes);
}

inline v128_t SumLow(v128_t a, v128_t b) { return wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(a), wasm_u16x8_extend_low_u8x16(b)); }
inline v128_t SumHigh(v128_t a, v128_t b) { return wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(a), wasm_u16x8_extend_high_u8x16(b)); }

// 16 frames, or the n that a block's last pass has left (WHOLE false):
// only those are read and written.
template <bool WHOLE>
inline void FoldPass(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t n) {
  constexpr auto words = std::make_integer_sequence<int, 8>{};
  v128_t channel[4];
  for (int c = 0; c < 4; ++c) channel[c] = M(WHOLE ? Load(first + c * stride) : LoadFirst(first + c * stride, n));
  const v128_t low = ClipFrames(SumLow(channel[1], channel[2]), SumLow(channel[0], channel[3]), words);
  const v128_t high = ClipFrames(SumHigh(channel[1], channel[2]), SumHigh(channel[0], channel[3]), words);
  if constexpr (WHOLE) {
    wasm_v128_store(dest, low);
    wasm_v128_store(dest + 16, high);
  } else {
    std::uint8_t frame[32];
    wasm_v128_store(frame, low);
    wasm_v128_store(frame + 16, high);
    __builtin_memcpy(dest, frame, 2 * n);
  }
}

void FoldFrames(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames) {
  std::size_t j = 0;
  for (; j + 16 <= frames; j += 16) FoldPass<true>(dest + 2 * j, first + j, stride, 16);
  if (j < frames) FoldPass<false>(dest + 2 * j, first + j, stride, frames - j);
}

// Eight sums a pass: the bytes widened to words, their sums within the
// pass by three adds of the words shifted up by one, two and four, and the
// sum before the pass on top of each. The passes depend on each other only
// through one add: the pass's total onto the sum before it.
void RunningSums(const std::uint8_t* x, std::uint16_t* sums, int count) {
  const v128_t zero = wasm_i16x8_splat(0);
  v128_t before = wasm_i16x8_splat(static_cast<short>(sums[0]));
  int n = 0;
  for (; n + 8 <= count; n += 8) {
    v128_t v = wasm_u16x8_load8x8(x + n);
    v = wasm_i16x8_add(v, wasm_i16x8_shuffle(zero, v, 0, 8, 9, 10, 11, 12, 13, 14));
    v = wasm_i16x8_add(v, wasm_i16x8_shuffle(zero, v, 0, 1, 8, 9, 10, 11, 12, 13));
    v = wasm_i16x8_add(v, wasm_i16x8_shuffle(zero, v, 0, 1, 2, 3, 8, 9, 10, 11));
    wasm_v128_store(sums + n + 1, wasm_i16x8_add(v, before));
    before = wasm_i16x8_add(before, wasm_i16x8_shuffle(v, v, 7, 7, 7, 7, 7, 7, 7, 7));
  }
  for (; n < count; ++n) sums[n + 1] = static_cast<std::uint16_t>(sums[n] + x[n]);
}

bool Present() { return true; }

}  // namespace

const VectorLoops SIMD128_LOOPS = {"simd128", Present, ResampleGroups, FoldFrames, RunningSums};

#endif
