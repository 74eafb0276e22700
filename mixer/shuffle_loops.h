// The mixer's loops for processors whose table lookup is a shuffle of one
// 16-byte piece per 16-byte lane (SSE4.1, AVX2, NEON, SIMD128): the
// resampling of a segment with its VolumeTable lookups, and the fold of a
// block through the ClipTable. Every value still comes from its table: a
// lookup shuffles each 16-byte piece of the table by the low four bits of
// the index and keeps the piece that the higher bits name, so each byte is
// the table's entry itself.
//
// Included inside each form's own namespace, after the form has defined
// its vector types and primitives:
//   V, V16          vectors of W bytes and of W / 2 words
//   Piece(p)        the 16 bytes at p in every 16-byte lane
//   Shuffle(t, i)   per lane, t[i] for indices 0..15
//   Narrow(a, b)    per lane, the low bytes of the words of a, then of b
//   LaneWords(w)    per lane g, eight words of value w[g]
//   Windows(p)      per lane g, the 16 bytes at p[g]
// either its own Lookup256(table, x) (FORM_OWN_LOOKUP) or, for the tree
// and the windows here:
//   Bit<K>(x)       a mask of the bytes of x whose bit K is set
// and may say that Shuffle reads only the low four bits of indices below
// 128 (FORM_SHUFFLE_WRAPS), which spares a mask.
// and may look the segment's bytes up one by one instead (FORM_PLAIN_SCALE)
// where that is faster than the vector lookup.
// and where the form folds blocks too (FORM_FOLDS; on some processors the
// ClipTable's 32 pieces cost more than the portable loop's plain lookups):
//   StoreInterleaved(dest, even, odd)  bytes 2j and 2j + 1 from even[j], odd[j]
// With the tree or the fold:
//   Pick(m, a, b)   b where the mask m is set, else a; a mask is 0FFh or 0
//                   per byte, or on x86 only the byte's bit 7 counts
// FORM marks every routine with the form's instructions. Only header-free
// code goes here: it is compiled once per form.

constexpr int W = sizeof(V);
constexpr int G = W / 16;  // 16-byte lanes, one group of 16 outputs each

FORM inline V Load(const std::uint8_t* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// n bytes (below W) and zeros after them: nothing past p + n is read. The
// copies of fixed sizes stay inline, where one of n bytes is a call.
FORM inline V LoadFirst(const std::uint8_t* p, std::size_t n) {
  std::uint8_t bytes[W] = {};
  for (std::size_t piece = W / 2, k = 0; piece != 0; piece /= 2) {
    if (n & piece) {
      __builtin_memcpy(bytes + k, p + k, piece);
      k += piece;
    }
  }
  V v;
  __builtin_memcpy(&v, bytes, sizeof v);
  return v;
}

FORM inline void Store(std::uint8_t* p, V v) { __builtin_memcpy(p, &v, sizeof v); }

// The first n bytes of v (n below W): nothing past p + n is written.
FORM inline void StoreFirst(std::uint8_t* p, V v, std::size_t n) {
  std::uint8_t bytes[W];
  __builtin_memcpy(bytes, &v, sizeof bytes);
  for (std::size_t piece = W / 2, k = 0; piece != 0; piece /= 2) {
    if (n & piece) {
      __builtin_memcpy(p + k, bytes + k, piece);
      k += piece;
    }
  }
}

#if !defined(FORM_OWN_LOOKUP) && (!defined(FORM_PLAIN_SCALE) || defined(FORM_FOLDS))
#define FORM_WINDOWS
// table[x] for a 256-byte table: the 16 pieces shuffled by x's low
// nibble, then halved by bit 4, 5, 6 and 7 of x in turn.
FORM inline V Lookup256(const std::uint8_t* table, V x) {
  const V bit[4] = {Bit<4>(x), Bit<5>(x), Bit<6>(x), Bit<7>(x)};
  const V low = x & 15;
  V c[16];
  for (int h = 0; h < 16; ++h) c[h] = Shuffle(Piece(table + 16 * h), low);
  for (int level = 0, n = 16; level < 4; ++level) {
    n /= 2;
    for (int h = 0; h < n; ++h) c[h] = Pick(bit[level], c[2 * h], c[2 * h + 1]);
  }
  return c[0];
}

FORM inline V Low4(V at) {
#if defined(FORM_SHUFFLE_WRAPS)
  return at;
#else
  return at & 15;
#endif
}

// The same entries through a table's windows (mixer/window_tables.h): the
// piece's base and start by the high nibble, then the run's two or three
// pieces by the start plus the low nibble, picked by its bits 4 and 5.
struct VolumePieces {
  V base, start, run[2];
};

FORM inline VolumePieces PiecesOf(const WindowTable& w) {
  return {Piece(w.base), Piece(w.start), {Piece(w.run), Piece(w.run + 16)}};
}

FORM inline V LookupWindows(const VolumePieces& p, V x) {
  const V high = x >> 4;
  const V at = Shuffle(p.start, high) + (x & 15);
  const V i = Low4(at);
  return Shuffle(p.base, high) + Pick(Bit<4>(at), Shuffle(p.run[0], i), Shuffle(p.run[1], i));
}

// The windows of the row's VolumeTable row, or null where row is none or
// its windows are not exact.
inline const WindowTable* RowWindows(const std::uint8_t* row) {
  const auto offset = reinterpret_cast<std::uintptr_t>(row) - reinterpret_cast<std::uintptr_t>(VolumeTable);
  if (offset >= sizeof VolumeTable || offset % 256 != 0) return nullptr;
  const WindowTable& w = VolumeWindows[offset / 256];
  return w.exact ? &w : nullptr;
}
#endif

// The segment's source bytes through the VolumeTable row, kept here with
// room before them and behind for the windows of a last group that the
// segment fills only in part: its outputs past the segment's end read
// there, and are not stored.
constexpr int SLACK = 16;
alignas(64) std::uint8_t Scaled[SLACK + BlockSize + 2 * W + SLACK];

template <typename Lookup>
FORM inline void ScaleWith(const std::uint8_t* src, std::size_t count, std::uint8_t* scaled, Lookup lookup) {
  if (count < W) {
    Store(scaled, lookup(LoadFirst(src, count)));
    return;
  }
  // The last pass ends on the last byte, over bytes already scaled.
  for (std::size_t j = 0;; j += W) {
    if (j > count - W) j = count - W;
    Store(scaled + j, lookup(Load(src + j)));
    if (j == count - W) return;
  }
}

FORM void ScaleBytes(const std::uint8_t* src, std::size_t count, const std::uint8_t* row, std::uint8_t* scaled) {
#if defined(FORM_PLAIN_SCALE)
  for (std::size_t j = 0; j < count; ++j) scaled[j] = row[src[j]];
#elif defined(FORM_WINDOWS)
  if (const WindowTable* w = RowWindows(row)) {
    const VolumePieces p = PiecesOf(*w);
    ScaleWith(src, count, scaled, [&](V x) FORM { return LookupWindows(p, x); });
  } else {
    ScaleWith(src, count, scaled, [&](V x) FORM { return Lookup256(row, x); });
  }
#else
  ScaleWith(src, count, scaled, [&](V x) FORM { return Lookup256(row, x); });
#endif
}

// Below one byte per output, the reads of 16 outputs lie in one 16-byte
// window from the lowest read. Output k of a group reads (f + p[k]) >> 16
// bytes into its window, f the fraction of the group's lowest read and
// p[k] = k * step forward, (15 - k) * step backward. The products are split
// once per segment: their whole bytes, and their 16-bit fractions, whose
// sum with f carries exactly where it wraps below the fraction itself. The
// fractions are kept with their top bit flipped, which makes that test one
// signed compare.
using S16 = std::int16_t __attribute__((vector_size(W)));

struct Products {
  V whole;
  V16 flipped[2];  // outputs 0..7 and 8..15 of every lane
};

// Output k's factor of the step, for outputs 0..7 (half 0) or 8..15 of
// every lane.
FORM inline V16 Factors(int half, bool forward) {
  std::uint16_t k[W / 2];
  for (int i = 0; i < W / 2; ++i) k[i] = static_cast<std::uint16_t>(forward ? 8 * half + i % 8 : 15 - 8 * half - i % 8);
  V16 v;
  __builtin_memcpy(&v, k, sizeof v);
  return v;
}

// In words: with the step's bytes high and low, k * step >> 16 is
// (k * high + (k * low >> 8)) >> 8, each term below 4000.
FORM inline Products SplitProducts(std::uint16_t step, bool forward) {
  const auto high = static_cast<std::uint16_t>(step >> 8);
  const auto low = static_cast<std::uint16_t>(step & 0xFF);
  Products split;
  V16 whole[2];
  for (int h = 0; h < 2; ++h) {
    const V16 k = Factors(h, forward);
    split.flipped[h] = (k * step) ^ 0x8000;
    whole[h] = (k * high + ((k * low) >> 8)) >> 8;
  }
  split.whole = Narrow(whole[0], whole[1]);
  return split;
}

FORM inline V16 Carries(V16 flipped, V16 fraction) {
  return reinterpret_cast<V16>(reinterpret_cast<S16>(flipped) > reinterpret_cast<S16>(flipped + fraction));
}

// Renders a segment of at least 16 outputs (up to BlockSize) and returns
// how many. Each pass takes G groups of 16, lane g the group g after the
// pass's first; the lanes' fractions move on by the pass's steps, modulo
// 10000h as the positions' fractions do. The windows are placed from the
// scaled bytes' first one, with the sign: backward, the last group's
// lowest read may lie below the segment's.
FORM std::uint16_t ResampleGroups(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                                  std::uint16_t step, std::uint32_t& position, bool forward) {
  if (m < 16) return 0;
  const std::uint16_t n = m < BlockSize ? m : BlockSize;
  const std::uint32_t span = (n - 1u) * step;
  const std::uint32_t lowest = forward ? position : position - span;
  const std::uint32_t first = lowest >> 16;
  ScaleBytes(data + first, ((lowest + span) >> 16) - first + 1, row, Scaled + SLACK);

  const Products split = SplitProducts(step, forward);
  const std::uint32_t outputStep = forward ? step : 0u - step;
  const std::uint32_t groupStep = 16u * outputStep;
  const std::uint32_t low = forward ? position : position - 15u * step;  // the first group's lowest read
  V16 fraction;
  std::uint32_t read;  // of the pass's first group, from the first byte scaled
  // The next pass begins at output `at`.
  auto startAt = [&](std::uint32_t at) FORM {
    const std::uint32_t lowest = low + at * outputStep;
    std::uint16_t fractions[G];
    for (int g = 0; g < G; ++g) fractions[g] = static_cast<std::uint16_t>(lowest + static_cast<std::uint32_t>(g) * groupStep);
    fraction = LaneWords(fractions);
    read = lowest - (first << 16);
  };
  startAt(0);
  const V16 advance = V16{} + static_cast<std::uint16_t>(G * groupStep);
  const std::uint8_t* const scaled = Scaled + SLACK;
  // groups: how many lanes hold groups of the segment; the others repeat
  // the first.
  auto pass = [&](int groups) FORM {
    const std::uint8_t* windows[G];
    for (int g = 0; g < G; ++g) {
      const std::uint32_t lane = read + static_cast<std::uint32_t>(g < groups ? g : 0) * groupStep;
      windows[g] = scaled + (static_cast<std::int32_t>(lane) >> 16);
    }
    const V indices = split.whole - Narrow(Carries(split.flipped[0], fraction), Carries(split.flipped[1], fraction));
    fraction += advance;
    read += static_cast<std::uint32_t>(G) * groupStep;
    return Shuffle(Windows(windows), indices);
  };
  std::size_t done = 0;
  for (; done + W <= n; done += W) Store(out + done, pass(G));
  if (done < n && n >= W) {
    // The last pass ends on the last output, over outputs already stored
    // with the same values: one store instead of a piece at a time.
    startAt(n - W);
    Store(out + n - W, pass(G));
  } else if (done < n) {
    StoreFirst(out + done, pass(static_cast<int>(n - done + 15) / 16), n - done);
  }
  position = forward ? position + n * std::uint32_t{step} : position - n * std::uint32_t{step};
  return n;
}

#if defined(FORM_FOLDS)
// W frames a pass: each pair's sum (0..510) as its low byte and its ninth
// bit, which picks the ClipTable half.
FORM inline V Carry(V a, V low) { return reinterpret_cast<V>(low < a); }

FORM inline V ClipTree(V a, V b) {
  const V low = a + b;
  return Pick(Carry(a, low), Lookup256(ClipTable, low), Lookup256(ClipTable + 256, low));
}

template <typename ClipPair>
FORM inline void FoldWith(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames,
                          ClipPair clip) {
  for (std::size_t j = 0; j < frames; j += W) {
    const std::size_t n = frames - j < W ? frames - j : W;
    const std::uint8_t* r = first + j;
    V channel[4];
    for (int c = 0; c < 4; ++c) channel[c] = n == W ? Load(r + c * stride) : LoadFirst(r + c * stride, n);
    const V even = clip(channel[1], channel[2]);
    const V odd = clip(channel[0], channel[3]);
    if (n == W) {
      StoreInterleaved(dest + 2 * j, even, odd);
    } else {
      std::uint8_t frame[2 * W];
      StoreInterleaved(frame, even, odd);
      __builtin_memcpy(dest + 2 * j, frame, 2 * n);
    }
  }
}

#if defined(FORM_WINDOWS)
// The ClipTable's 32 pieces by the sum's high nibble and its ninth bit,
// their windows in three pieces of the run.
struct ClipPieces {
  V base[2], start[2], run[3];
};

FORM inline V ClipWindowed(const ClipPieces& p, V a, V b) {
  const V low = a + b;
  const V carry = Carry(a, low);
  const V high = low >> 4;
  const V at = Pick(carry, Shuffle(p.start[0], high), Shuffle(p.start[1], high)) + (low & 15);
  const V base = Pick(carry, Shuffle(p.base[0], high), Shuffle(p.base[1], high));
  const V i = Low4(at);
  const V run = Pick(Bit<4>(at), Shuffle(p.run[0], i), Shuffle(p.run[1], i));
  return base + Pick(Bit<5>(at), run, Shuffle(p.run[2], i));
}
#endif

FORM void FoldFrames(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames) {
#if defined(FORM_WINDOWS)
  if (ClipWindows.exact) {
    const WindowTable& w = ClipWindows;
    const ClipPieces p = {{Piece(w.base), Piece(w.base + 16)},
                          {Piece(w.start), Piece(w.start + 16)},
                          {Piece(w.run), Piece(w.run + 16), Piece(w.run + 32)}};
    FoldWith(dest, first, stride, frames, [&](V a, V b) FORM { return ClipWindowed(p, a, b); });
    return;
  }
#endif
  FoldWith(dest, first, stride, frames, [&](V a, V b) FORM { return ClipTree(a, b); });
}
#endif
