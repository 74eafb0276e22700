// The mixer's vector loops for WebAssembly built with SIMD128, 16 bytes a
// pass: i8x16.swizzle looks a byte up in a table's 16-byte pieces. The
// page has no run-time choice: the build decides. Blocks fold in the
// portable loop: the ClipTable's 32 pieces cost the page more than its
// plain lookups (13 % of a render against 9 %).
#include "mixer/vector_forms.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "app/build_config.h"
#include "mixer/tables.h"

#define FORM

namespace {

using V = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));

inline v128_t M(V v) { return reinterpret_cast<v128_t>(v); }
inline V Piece(const std::uint8_t* p) { return reinterpret_cast<V>(wasm_v128_load(p)); }
inline V Shuffle(V table, V index) { return reinterpret_cast<V>(wasm_i8x16_swizzle(M(table), M(index))); }
// The VolumeTable row is looked up one byte at a time: in the browser the
// swizzles over its 16 pieces took 2.7 ns a byte against 0.45 ns for the
// plain lookup (and Highway's emulated byte shuffle 11 ns).
#define FORM_PLAIN_SCALE
inline V Narrow(V16 a, V16 b) {
  return reinterpret_cast<V>(wasm_i8x16_narrow_i16x8(reinterpret_cast<v128_t>(a), reinterpret_cast<v128_t>(b)));
}
inline V16 LaneWords(const std::uint16_t* w) { return reinterpret_cast<V16>(wasm_i16x8_splat(static_cast<short>(w[0]))); }
inline V Windows(const std::uint8_t* const* p) { return Piece(p[0]); }

#include "mixer/shuffle_loops.h"

bool Present() { return true; }

}  // namespace

const VectorLoops SIMD128_LOOPS = {"simd128", Present, ResampleGroups, nullptr, nullptr};

#endif
