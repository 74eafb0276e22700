// The mixer's vector loops for 64-bit ARM with NEON, 16 bytes a pass: TBL
// looks bytes up in 64-byte quarters of a table.
#include "mixer/vector_forms.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "app/build_config.h"
#include "mixer/tables.h"

#define FORM_FOLDS
#define FORM

namespace {

using V = std::uint8_t __attribute__((vector_size(16)));
using V16 = std::uint16_t __attribute__((vector_size(16)));

inline uint8x16_t M(V v) { return reinterpret_cast<uint8x16_t>(v); }
inline V Piece(const std::uint8_t* p) { return reinterpret_cast<V>(vld1q_u8(p)); }
inline V Shuffle(V table, V index) { return reinterpret_cast<V>(vqtbl1q_u8(M(table), M(index))); }
// TBL and TBX index four registers, 64 bytes, at once; TBX leaves the
// bytes whose index lies outside its 64 as they were.
#define FORM_OWN_LOOKUP
inline V Lookup256(const std::uint8_t* table, V x) {
  uint8x16_t found = vqtbl4q_u8(vld1q_u8_x4(table), M(x));
  for (int q = 1; q < 4; ++q) found = vqtbx4q_u8(found, vld1q_u8_x4(table + 64 * q), M(x - static_cast<std::uint8_t>(64 * q)));
  return reinterpret_cast<V>(found);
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
