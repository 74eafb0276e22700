// The mixer's loops for processors whose table lookup is a shuffle of one
// 16-byte piece per 16-byte lane (SSE4.1, AVX2, NEON, SIMD128): the
// resampling of a segment with its VolumeTable lookups, and the fold of a
// block through the ClipTable. Every value still comes from its table: a
// lookup shuffles each 16-byte piece of the table by the low four bits of
// the index and picks among the pieces by the higher bits, so each byte is
// the table's entry itself.
//
// Included inside each form's own namespace, after the form has defined
// its vector types and primitives:
//   V, V16          vectors of W bytes and of W / 2 words
//   Piece(p)        the 16 bytes at p in every 16-byte lane
//   Shuffle(t, i)   per lane, t[i] for indices 0..15
//   Bit<K>(x)       a mask (a V) of the bytes of x whose bit K is set
//   Pick(m, a, b)   b where the mask m is set, else a; a mask is 0FFh or 0
//                   per byte, or on x86 only the byte's bit 7 counts
//   Narrow(a, b)    per lane, the low bytes of the words of a, then of b
//   LaneWords(w)    per lane g, eight words of value w[g]
//   Windows(p)      per lane g, the 16 bytes at p[g]
//   StoreInterleaved(dest, even, odd)  bytes 2j and 2j + 1 from even[j], odd[j]
// FORM marks every routine with the form's instructions. Only header-free
// code goes here: it is compiled once per form.

constexpr int W = sizeof(V);
constexpr int G = W / 16;  // 16-byte lanes, one group of 16 outputs each

FORM inline V Load(const std::uint8_t* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// n bytes and zeros after them: nothing past p + n is read.
FORM inline V LoadFirst(const std::uint8_t* p, std::size_t n) {
  V v = {};
  __builtin_memcpy(&v, p, n);
  return v;
}

FORM inline void Store(std::uint8_t* p, V v) { __builtin_memcpy(p, &v, sizeof v); }

// The masks that pick by bits 4..7 of the indices, shared by the halves of
// a 512-byte table.
struct HighBits {
  V bit[4];
};

FORM inline HighBits HighBitsOf(V x) { return {{Bit<4>(x), Bit<5>(x), Bit<6>(x), Bit<7>(x)}}; }

// table[x] for a 256-byte table: the 16 pieces shuffled by x's low
// nibble, then halved by bit 4, 5, 6 and 7 in turn.
FORM inline V Lookup256(const std::uint8_t* table, V x, const HighBits& high) {
  const V low = x & 15;
  V c[16];
  for (int h = 0; h < 16; ++h) c[h] = Shuffle(Piece(table + 16 * h), low);
  for (int level = 0, n = 16; level < 4; ++level) {
    n /= 2;
    for (int h = 0; h < n; ++h) c[h] = Pick(high.bit[level], c[2 * h], c[2 * h + 1]);
  }
  return c[0];
}

// The segment's source bytes through the VolumeTable row, kept here with
// room behind them for the last windows.
alignas(64) std::uint8_t Scaled[BlockSize + 64];

FORM void ScaleBytes(const std::uint8_t* src, std::size_t count, const std::uint8_t* row) {
  for (std::size_t j = 0; j < count; j += W) {
    const V x = count - j >= W ? Load(src + j) : LoadFirst(src + j, count - j);
    Store(Scaled + j, Lookup256(row, x, HighBitsOf(x)));
  }
}

// Below one byte per output, the reads of 16 outputs lie in one 16-byte
// window from the lowest read. Output k of a group reads (f + p[k]) >> 16
// bytes into its window, f the fraction of the group's lowest read and
// p[k] = k * step forward, (15 - k) * step backward. The products are split
// once per segment: their whole bytes, and their 16-bit fractions, whose
// sum with f carries exactly where the fraction is above 0FFFFh - f.
struct Products {
  V whole;
  V16 fraction[2];  // outputs 0..7 and 8..15 of every lane
};

FORM Products SplitProducts(std::uint16_t step, bool forward) {
  std::uint8_t whole[W];
  std::uint16_t fraction[2][W / 2];
  for (int k = 0; k < 16; ++k) {
    const std::uint32_t p = std::uint32_t{step} * static_cast<std::uint32_t>(forward ? k : 15 - k);
    for (int g = 0; g < G; ++g) {
      whole[16 * g + k] = static_cast<std::uint8_t>(p >> 16);
      fraction[k / 8][8 * g + k % 8] = static_cast<std::uint16_t>(p);
    }
  }
  Products split;
  __builtin_memcpy(&split.whole, whole, sizeof whole);
  __builtin_memcpy(&split.fraction, fraction, sizeof fraction);
  return split;
}

FORM inline V GroupIndices(const Products& split, const std::uint16_t* limits) {
  const V16 limit = LaneWords(limits);
  return split.whole - Narrow((V16)(split.fraction[0] > limit), (V16)(split.fraction[1] > limit));
}

// Renders the segment's outputs in whole groups of 16 and returns how many.
FORM std::uint16_t ResampleGroups(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                             std::uint16_t step, std::uint32_t& position, bool forward) {
  const std::uint16_t n = (m < BlockSize ? m : BlockSize) & ~15u;
  if (n == 0) return 0;
  const std::uint32_t span = (n - 1u) * step;
  const std::uint32_t lowest = forward ? position : position - span;
  const std::uint32_t first = lowest >> 16;
  ScaleBytes(data + first, ((lowest + span) >> 16) - first + 1, row);

  const Products split = SplitProducts(step, forward);
  const std::uint32_t groupSpan = 15u * step;
  const std::uint32_t groupStep = 16u * step;
  std::uint32_t p = position;
  for (std::uint16_t done = 0; done < n;) {
    const int groups = (n - done) / 16 < G ? (n - done) / 16 : G;
    const std::uint8_t* windows[G];
    std::uint16_t limits[G];
    for (int g = 0; g < G; ++g) {
      const std::uint32_t low = forward ? p : p - groupSpan;
      windows[g] = Scaled + ((low >> 16) - first);
      limits[g] = static_cast<std::uint16_t>(0xFFFF - (low & 0xFFFF));
      if (g + 1 < groups) p = forward ? p + groupStep : p - groupStep;
    }
    const V samples = Shuffle(Windows(windows), GroupIndices(split, limits));
    if (groups == G) {
      Store(out + done, samples);
    } else {
      __builtin_memcpy(out + done, &samples, 16u * groups);
    }
    p = forward ? p + groupStep : p - groupStep;
    done = static_cast<std::uint16_t>(done + 16 * groups);
  }
  position = forward ? position + n * std::uint32_t{step} : position - n * std::uint32_t{step};
  return n;
}

// W frames a pass: each pair's sum (0..510) as its low byte and its ninth
// bit, which picks the ClipTable half.
FORM inline V Clip(V a, V b) {
  const V low = a + b;
  const HighBits high = HighBitsOf(low);
  return Pick((V)(low < a), Lookup256(ClipTable, low, high), Lookup256(ClipTable + 256, low, high));
}

FORM void FoldFrames(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames) {
  for (std::size_t j = 0; j < frames; j += W) {
    const std::size_t n = frames - j < W ? frames - j : W;
    const std::uint8_t* r = first + j;
    V channel[4];
    for (int c = 0; c < 4; ++c) channel[c] = n == W ? Load(r + c * stride) : LoadFirst(r + c * stride, n);
    const V even = Clip(channel[1], channel[2]);
    const V odd = Clip(channel[0], channel[3]);
    if (n == W) {
      StoreInterleaved(dest + 2 * j, even, odd);
    } else {
      std::uint8_t frame[2 * W];
      StoreInterleaved(frame, even, odd);
      __builtin_memcpy(dest + 2 * j, frame, 2 * n);
    }
  }
}
