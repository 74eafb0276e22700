// The mixer's vector loops for 64-bit ARM with NEON, 16 bytes a pass: TBL
// shuffles a table's 16-byte pieces, BSL picks among them.
#include "mixer/vector_forms.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "app/build_config.h"
#include "mixer/tables.h"

#define FORM

namespace {

using V = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));

inline uint8x16_t M(V v) { return reinterpret_cast<uint8x16_t>(v); }
inline V Piece(const std::uint8_t* p) { return reinterpret_cast<V>(vld1q_u8(p)); }
inline V Shuffle(V table, V index) { return reinterpret_cast<V>(vqtbl1q_u8(M(table), M(index))); }
template <int K>
inline V Bit(V x) {
  return reinterpret_cast<V>(vtstq_u8(M(x), vdupq_n_u8(1u << K)));
}
inline V Pick(V mask, V a, V b) { return reinterpret_cast<V>(vbslq_u8(M(mask), M(b), M(a))); }
inline V Narrow(V16 a, V16 b) { return reinterpret_cast<V>(vuzp1q_u8(reinterpret_cast<uint8x16_t>(a), reinterpret_cast<uint8x16_t>(b))); }
inline V16 LaneWords(const std::uint16_t* w) { return reinterpret_cast<V16>(vdupq_n_u16(w[0])); }
inline V Windows(const std::uint8_t* const* p) { return Piece(p[0]); }
inline void StoreInterleaved(std::uint8_t* dest, V even, V odd) { vst2q_u8(dest, (uint8x16x2_t{{M(even), M(odd)}})); }

#include "mixer/shuffle_loops.h"

bool Present() { return true; }  // every 64-bit ARM has NEON

}  // namespace

const VectorLoops NEON_LOOPS = {"neon", Present, ResampleGroups, FoldFrames, nullptr};

#endif
