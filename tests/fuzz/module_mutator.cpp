/*
 * Changes and crosses modules by their structure, keeping the module apart from the trailer behind
 * it. LayoutOf works out from the bytes where records, orders and patterns would lie; a Mutation
 * holds that layout beside the buffer and its current size, and Run makes one to three changes
 * aimed by it. CrossOver, and Mutate in most calls, split off the trailer, work on the module in
 * the room that remains and append the trailer at the module's new end. The choices made here come
 * from generators seeded by the caller, so a seed repeats them.
 */
#include "tests/fuzz/module_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

// Supplied by libFuzzer's runtime: it changes the buffer in place and returns the new size, at
// most maxSize.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace fuzz_module {

namespace {

constexpr std::size_t TITLE_BYTES = 20;
constexpr std::size_t SAMPLE_RECORD_BYTES = 30;
constexpr std::size_t SAMPLE_NAME_BYTES = 22;
constexpr std::size_t ORDER_COUNT = 128;
constexpr std::size_t SIGNATURE_BYTES = 4;
constexpr std::size_t PATTERN_BYTES = 1024;
constexpr std::size_t ROWS = 64;
constexpr std::size_t CHANNELS = 4;

// Periods a composer writes (three octaves), and a few beyond them.
constexpr std::uint16_t PERIODS[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
                                     0,   1,   57,  1023, 1024, 4095};

// Where the parts of a module lie, for the layout the bytes claim.
struct Layout {
  std::size_t samples;     // 15 or 31
  std::size_t songLength;  // offset of the song length byte; the tempo byte follows, then the orders
  std::size_t patterns;    // offset of pattern 0
  // What the orders claim, from 1 to 128; the file may hold fewer whole patterns.
  std::size_t patternCount;

  std::size_t Orders() const { return songLength + 2; }
  std::size_t Record(std::size_t i) const { return TITLE_BYTES + i * SAMPLE_RECORD_BYTES; }
};

// Tells the two layouts apart without the signature, by the 22 bytes at offset 470. With 31
// samples they are the sixteenth sample's name, so each must be zero or 0x20 to 0x7F; with 15 they
// are the song length, the tempo and the first 20 orders, where a small value such as a length of
// 5 rules a name out.
bool LooksThirtyOne(const std::uint8_t* data, std::size_t size) {
  const std::size_t probe = TITLE_BYTES + 15 * SAMPLE_RECORD_BYTES;
  if (size < probe + SAMPLE_NAME_BYTES) return false;
  for (std::size_t i = 0; i < SAMPLE_NAME_BYTES; ++i) {
    const std::uint8_t b = data[probe + i];
    if (b != 0 && (b < 0x20 || b > 0x7F)) return false;
  }
  return true;
}

// Works on data of any size: the order loop stops at the end of the data, and with no order to
// read the count is 1. Fifteen samples put the length at 470, the orders at 472 and the patterns
// at 600; thirty-one put them at 950, 952 and 1084, the last after the signature. Orders of 128
// and up do not raise the count.
Layout LayoutOf(const std::uint8_t* data, std::size_t size) {
  Layout l{};
  const bool big = LooksThirtyOne(data, size);
  l.samples = big ? 31 : 15;
  l.songLength = TITLE_BYTES + l.samples * SAMPLE_RECORD_BYTES;
  l.patterns = l.Orders() + ORDER_COUNT + (big ? SIGNATURE_BYTES : 0);
  std::size_t highest = 0;
  for (std::size_t i = 0; i < ORDER_COUNT && l.Orders() + i < size; ++i) {
    if (data[l.Orders() + i] < 128) highest = std::max<std::size_t>(highest, data[l.Orders() + i]);
  }
  l.patternCount = highest + 1;
  return l;
}

class Mutation {
 public:
  Mutation(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
      : data_(data), size_(size), maxSize_(maxSize), random_(seed), layout_(LayoutOf(data, size)) {}

  std::size_t Run() {
    // Without a complete header and order table there is nothing to aim at, so libFuzzer's own
    // mutation takes over, as it does for one in eight of the other inputs.
    if (size_ < layout_.patterns || Chance(8)) return LLVMFuzzerMutate(data_, size_, maxSize_);
    const int rounds = 1 + Below(3);
    for (int i = 0; i < rounds; ++i) Once();
    return size_;
  }

 private:
  void Once() {
    switch (Below(10)) {
      case 0: return HeaderField();
      case 1:
      case 2: return SampleRecord();
      case 3: return OrderEntry();
      case 4:
      case 5:
      case 6: return WholeCell();
      case 7:
      case 8: return Effect();
      default: return PatternCount();
    }
  }

  void HeaderField() {
    const std::size_t at = layout_.songLength;
    if (Chance(2)) {
      static constexpr std::uint8_t LENGTHS[] = {0, 1, 2, 3, 64, 127, 128, 129, 200, 255};
      // Half of the lengths come from the table of borders and half are 1 to 8, which keeps songs
      // short.
      data_[at] = Chance(2) ? Pick(LENGTHS) : static_cast<std::uint8_t>(1 + Below(8));
    } else if (Chance(2)) {
      data_[at + 1] = static_cast<std::uint8_t>(Chance(2) ? 120 : Below(256));
    } else {
      data_[Below(TITLE_BYTES)] = static_cast<std::uint8_t>(Below(256));
    }
  }

  void SampleRecord() {
    const std::size_t record = layout_.Record(Below(static_cast<int>(layout_.samples)));
    std::uint8_t* r = data_ + record;
    switch (Below(5)) {
      case 0: return PutWord(r + 22, Length(Word(r + 22)));
      case 1: r[24] = static_cast<std::uint8_t>(Below(256)); return;  // finetune
      // Half the time the volume stays within 0 to 64, otherwise it may be any byte.
      case 2: r[25] = static_cast<std::uint8_t>(Chance(2) ? Below(65) : Below(256)); return;
      case 3: return PutWord(r + 26, Length(Word(r + 26)));
      default: return PutWord(r + 28, Length(Word(r + 28)));
    }
  }

  // A length or loop word in words: small, near the old one, at a border, or anywhere.
  std::uint16_t Length(std::uint16_t old) {
    static constexpr std::uint16_t BORDERS[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF};
    switch (Below(4)) {
      case 0: return Pick(BORDERS);
      case 1: return static_cast<std::uint16_t>(Below(64));
      // Moves the old value by -16 to +16 and wraps at 16 bits: 0 less 16 becomes 65520.
      case 2: return static_cast<std::uint16_t>(old + Below(33) - 16);
      default: return static_cast<std::uint16_t>(Below(65536));
    }
  }

  void OrderEntry() {
    std::uint8_t* orders = data_ + layout_.Orders();
    const std::size_t i = Chance(2) ? Below(4) : Below(static_cast<int>(ORDER_COUNT));
    // One entry in eight becomes 128 to 255, which LayoutOf ignores; the others name a pattern
    // already counted, so the change cannot raise patternCount.
    orders[i] = static_cast<std::uint8_t>(Chance(8) ? 128 + Below(128) : Below(static_cast<int>(layout_.patternCount)));
  }

  // A cell of a pattern the file holds, mostly in the first rows of the
  // first positions, which every run plays.
  std::uint8_t* Cell() {
    const std::size_t whole = (size_ - layout_.patterns) / PATTERN_BYTES;
    // Both limits count: bytes past the claimed patterns are sample data, and a claimed pattern
    // may be cut off. With no whole pattern the result is null, which both callers check.
    const std::size_t held = std::min(whole, layout_.patternCount);
    if (held == 0) return nullptr;
    std::size_t pattern = Below(static_cast<int>(held));
    // The first order may name a pattern the file does not hold, hence the cap at the last one
    // held.
    if (Chance(2)) pattern = std::min<std::size_t>(data_[layout_.Orders()], held - 1);
    const std::size_t row = Chance(2) ? Below(8) : Below(static_cast<int>(ROWS));
    const std::size_t channel = Below(static_cast<int>(CHANNELS));
    // A cell has four bytes and a row four cells. With 15 samples, pattern 1, row 2, channel 3
    // lies at 600 + 1024 + (2 * 4 + 3) * 4 = 1668.
    return data_ + layout_.patterns + pattern * PATTERN_BYTES + (row * CHANNELS + channel) * 4;
  }

  void WholeCell() {
    std::uint8_t* c = Cell();
    if (c == nullptr) return;
    const auto sample = static_cast<std::uint8_t>(Chance(4) ? Below(256) : Below(static_cast<int>(layout_.samples) + 1));
    const std::uint16_t period = Pick(PERIODS);
    // The sample number is split around the 12-bit period: sample 0x12 with period 428 (0x1AC)
    // gives 0x11, 0xAC and 0x2 in the upper half of the third byte, whose lower half keeps the old
    // effect.
    c[0] = static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = static_cast<std::uint8_t>(period);
    c[2] = static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (c[2] & 0x0F));
    if (Chance(2)) SetEffect(c);
  }

  void Effect() {
    if (std::uint8_t* c = Cell()) SetEffect(c);
  }

  // An effect and a parameter, with the parameter's halves as effects read them.
  void SetEffect(std::uint8_t* c) {
    const auto effect = static_cast<std::uint8_t>(Below(16));
    // The upper half of this byte belongs to the sample number and must stay.
    c[2] = static_cast<std::uint8_t>((c[2] & 0xF0) | effect);
    switch (Below(4)) {
      case 0: c[3] = static_cast<std::uint8_t>(Below(16)); return;
      case 1: c[3] = static_cast<std::uint8_t>(Below(16) << 4); return;
      case 2: c[3] = static_cast<std::uint8_t>(Chance(2) ? 0 : 0xFF); return;
      default: c[3] = static_cast<std::uint8_t>(Below(256)); return;
    }
  }

  // One pattern more (a copy of one the file holds) or one fewer, with the
  // orders pointing at it.
  void PatternCount() {
    std::uint8_t* orders = data_ + layout_.Orders();
    const std::size_t start = layout_.patterns;
    // A copy is added only while fewer than 64 patterns are claimed, the buffer has room and there
    // is a whole pattern to copy. If any of this fails, the branch below may remove one instead.
    if (Chance(2) && layout_.patternCount < 64 && size_ + PATTERN_BYTES <= maxSize_ &&
        size_ >= start + PATTERN_BYTES) {
      const std::size_t from = start + Below(static_cast<int>(std::min(layout_.patternCount, (size_ - start) / PATTERN_BYTES))) * PATTERN_BYTES;
      // The copy goes behind the last claimed pattern, so existing numbers stay valid and the
      // sample data moves up by 1024 bytes. If the file ends before that point, nothing changes.
      const std::size_t at = start + layout_.patternCount * PATTERN_BYTES;
      if (at > size_) return;
      std::uint8_t copy[PATTERN_BYTES];
      std::memcpy(copy, data_ + from, PATTERN_BYTES);
      std::memmove(data_ + at + PATTERN_BYTES, data_ + at, size_ - at);
      std::memcpy(data_ + at, copy, PATTERN_BYTES);
      size_ += PATTERN_BYTES;
      // The new pattern's number is the old count. The order is chosen within the song length
      // where that is 1 to 128; the remainder and the minimum of 1 keep the index within the table
      // for other lengths, so 0 and 129 both give entry 0.
      orders[Below(std::max(1, static_cast<int>(data_[layout_.songLength]) % 129))] = static_cast<std::uint8_t>(layout_.patternCount);
    } else if (layout_.patternCount > 1 && size_ >= start + layout_.patternCount * PATTERN_BYTES) {
      // Taking out the last pattern leaves the other numbers as they are; only orders that named
      // it need a new target, drawn from those below it.
      const std::size_t last = layout_.patternCount - 1;
      const std::size_t at = start + last * PATTERN_BYTES;
      std::memmove(data_ + at, data_ + at + PATTERN_BYTES, size_ - at - PATTERN_BYTES);
      size_ -= PATTERN_BYTES;
      for (std::size_t i = 0; i < ORDER_COUNT; ++i) {
        if (orders[i] == last) orders[i] = static_cast<std::uint8_t>(Below(static_cast<int>(last)));
      }
    }
    // The count must follow the changed orders: with the old one, a second addition in the same
    // Run would go in front of the first and take the same number.
    layout_ = LayoutOf(data_, size_);
  }

  // Words in a module are big-endian, whatever the host uses.
  static std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
  static void PutWord(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
  }
  // n must be above zero, since it is the divisor; the result is 0 to n - 1.
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool Chance(int n) { return Below(n) == 0; }
  template <typename T, std::size_t N>
  T Pick(const T (&values)[N]) {
    return values[Below(static_cast<int>(N))];
  }

  std::uint8_t* data_;
  std::size_t size_;
  std::size_t maxSize_;
  std::minstd_rand random_;
  Layout layout_;
};

}  // namespace

std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  const std::size_t trailer = fuzz_input::TrailerSize({data, size});
  // A quarter of the changes go to the keys, the options and the machine;
  // now and then libFuzzer's own mutations reach the trailer's bytes too.
  if (random() % 4 == 0) return fuzz_input::MutateTrailer(data, size, maxSize, static_cast<unsigned>(random()));
  // Here the whole input counts as the module, trailer bytes included.
  if (trailer == 0 || random() % 32 == 0) return Mutation(data, size, maxSize, static_cast<unsigned>(random())).Run();
  // The trailer needs a copy of its own, because a module that grows writes over the place where
  // it stood.
  const std::vector<std::uint8_t> kept(data + size - trailer, data + size);
  // Lowering the limit by the trailer's size guarantees that the trailer still fits behind the
  // largest module Run may return.
  const std::size_t module =
      Mutation(data, size - trailer, maxSize - trailer, static_cast<unsigned>(random())).Run();
  std::memcpy(data + module, kept.data(), kept.size());
  return module + kept.size();
}

namespace {

// Writes at most maxOutSize bytes to out and returns how many. It draws from the caller's
// generator, and only when the layouts differ or one input ends before its patterns.
std::size_t CrossOverModules(const std::uint8_t* a, std::size_t sizeA, const std::uint8_t* b, std::size_t sizeB,
                             std::uint8_t* out, std::size_t maxOutSize, std::minstd_rand& random) {
  const Layout la = LayoutOf(a, sizeA);
  const Layout lb = LayoutOf(b, sizeB);
  // Same layout: a's header with b's patterns and samples; otherwise a's
  // bytes up to a cut and b's after it.
  std::size_t head = la.patterns;
  std::size_t tailFrom = lb.patterns;
  if (la.samples != lb.samples || sizeA < la.patterns || sizeB < lb.patterns) {
    // The cut may fall anywhere from before the first byte to after the last, so either input may
    // add nothing.
    head = sizeA == 0 ? 0 : random() % (sizeA + 1);
    tailFrom = sizeB == 0 ? 0 : random() % (sizeB + 1);
  }
  head = std::min({head, sizeA, maxOutSize});
  const std::size_t tail = std::min(sizeB - std::min(tailFrom, sizeB), maxOutSize - head);
  std::memcpy(out, a, head);
  std::memcpy(out + head, b + tailFrom, tail);
  return head + tail;
}

}  // namespace

std::size_t CrossOver(const std::uint8_t* a, std::size_t sizeA, const std::uint8_t* b, std::size_t sizeB,
                      std::uint8_t* out, std::size_t maxOutSize, unsigned int seed) {
  std::minstd_rand random(seed);
  // The modules cross; the keys and machine come whole from one of the two.
  const std::size_t trailerA = fuzz_input::TrailerSize({a, sizeA});
  const std::size_t trailerB = fuzz_input::TrailerSize({b, sizeB});
  const bool fromA = random() % 2 == 0;
  const std::uint8_t* trailer = fromA ? a + sizeA - trailerA : b + sizeB - trailerB;
  // The trailer gets its room first and the module what is left: with 1000 bytes of output and a
  // trailer of 40, the module may take 960.
  const std::size_t trailerSize = std::min(fromA ? trailerA : trailerB, maxOutSize);
  const std::size_t module =
      CrossOverModules(a, sizeA - trailerA, b, sizeB - trailerB, out, maxOutSize - trailerSize, random);
  std::memcpy(out + module, trailer, trailerSize);
  return module + trailerSize;
}

}  // namespace fuzz_module
