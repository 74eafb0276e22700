/*
 * Decodes, builds and mutates the trailer behind a module's bytes. TrailerSize decides whether
 * there is one; Parse and MutateTrailer both start from its answer and fall back on
 * DefaultTrailer, so an input without a trailer and the same input with the default one appended
 * describe the same run. Masks and remainders give every key and settings byte a meaning, so a
 * mutation only has to keep the key count and the closing magic in step with the length.
 * MachineKey and StrokeOf work on what Parse returns, and no state is kept between calls.
 */
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "platform/keyboard.h"

namespace fuzz_input {

namespace {

constexpr std::size_t FIXED_BYTES = SETTINGS_BYTES + 1 + MAGIC.size();
constexpr std::uint16_t CANDIDATE_BASES[] = {0x388, 0x384, 0x38C, 0x288, 0x280, 0x28C, 0x284, 0x220};
// Bit 0 is the first character, so the string reads in the opposite direction to the binary
// number: bits 1 to 4 set give "1" in places two to five.
constexpr std::uint8_t DEFAULT_OPTIONS = 0x1E;  // "01111000": graphic screen, every display
constexpr std::uint8_t DEFAULT_MACHINE = 1 << 5;  // a version-1 card with its driver, plain DOS
constexpr std::uint8_t DEFAULT_FREE_MEMORY = 200;

// The keys and moments of a run without a trailer, as trailer bytes.
constexpr std::uint8_t DEFAULT_KEYS[][KEY_BYTES] = {{6, static_cast<std::uint8_t>(Key::PLUS)},
                                                    {10, static_cast<std::uint8_t>(Key::MINUS)},
                                                    {14, static_cast<std::uint8_t>(Key::PLUS)},
                                                    {22, static_cast<std::uint8_t>(Key::ENTER)}};

// Quarter blocks up to 32 blocks, then every second block, so that keys
// reach into the long runs too.
double BlockOf(std::uint8_t b) { return b < 128 ? b * 0.25 : 32.0 + (b - 128) * 2.0; }

// The low half of the byte range picks a candidate, the upper half a port in steps of 4: 128 gives
// 200h, 255 gives 200h + 127 * 4 = 3FCh.
std::uint16_t BaseOf(std::uint8_t b) {
  if (b < 128) return CANDIDATE_BASES[b % std::size(CANDIDATE_BASES)];
  return static_cast<std::uint16_t>(0x200 + (b - 128) * 4);
}

platform::InterruptControlKind InterruptControlOf(std::uint8_t machine) {
  switch ((machine >> 3) & 3) {
    case 1: return platform::InterruptControlKind::ReadsFF;
    case 2: return platform::InterruptControlKind::TopBitsFollowWrites;
    default: return platform::InterruptControlKind::Card;
  }
}

// Both halves carry the E0 prefix, and the release is the press code with bit 7 set: 48h goes down
// as E0 48 and up as E0 C8.
Stroke Extended(std::uint8_t scan) {
  return {{0xE0, scan}, {0xE0, static_cast<std::uint8_t>(scan | 0x80)}};
}

}  // namespace

std::vector<std::uint8_t> DefaultTrailer() {
  std::vector<std::uint8_t> t;
  for (const auto& k : DEFAULT_KEYS) t.insert(t.end(), k, k + KEY_BYTES);
  const std::uint8_t settings[SETTINGS_BYTES] = {DEFAULT_OPTIONS, 0, 0, 7, 1, DEFAULT_MACHINE, DEFAULT_FREE_MEMORY};
  t.insert(t.end(), settings, settings + SETTINGS_BYTES);
  t.push_back(static_cast<std::uint8_t>(std::size(DEFAULT_KEYS)));
  t.insert(t.end(), MAGIC.begin(), MAGIC.end());
  return t;
}

// A count above MAX_KEYS, or one that needs more bytes than the input has, makes the whole input
// module bytes, even with the magic in place. With 4 keys the trailer is 12 + 4 * 2 = 20 bytes.
std::size_t TrailerSize(std::span<const std::uint8_t> data) {
  if (data.size() < FIXED_BYTES) return 0;
  if (!std::equal(MAGIC.begin(), MAGIC.end(), data.end() - MAGIC.size())) return 0;
  const std::size_t keys = data[data.size() - MAGIC.size() - 1];
  if (keys > MAX_KEYS) return 0;
  const std::size_t size = FIXED_BYTES + keys * KEY_BYTES;
  return size <= data.size() ? size : 0;
}

// The module in the result is a view into data, so the caller's bytes must outlive it; keys and
// options are copied out.
Input Parse(std::span<const std::uint8_t> data) {
  const std::size_t trailer = TrailerSize(data);
  // Declared out here because t may point into it until the function returns.
  std::vector<std::uint8_t> defaults;
  std::span<const std::uint8_t> t = data.last(trailer);
  if (trailer == 0) {
    defaults = DefaultTrailer();
    t = defaults;
  }
  Input in;
  in.module = data.first(data.size() - trailer);
  const std::size_t keyCount = (t.size() - FIXED_BYTES) / KEY_BYTES;
  for (std::size_t i = 0; i < keyCount; ++i) {
    const std::uint8_t* k = &t[i * KEY_BYTES];
    in.keys.push_back({BlockOf(k[0]), static_cast<Key>(k[1] % static_cast<std::uint8_t>(Key::COUNT))});
  }
  // Trailer keys may stand in any order; those on the same block keep their trailer order.
  std::stable_sort(in.keys.begin(), in.keys.end(), [](const TypedKey& a, const TypedKey& b) { return a.block < b.block; });

  const std::uint8_t* s = &t[keyCount * KEY_BYTES];
  for (int i = 0; i < 8; ++i) in.options += (s[OPTIONS] >> i) & 1 ? '1' : '0';
  // The first long value already adds a step: 224 gives 6.5 + 4 = 10.5 blocks, 255 gives 6.5 + 32
  // * 4 = 134.5.
  if (s[LENGTH] >= LONG_RUN_FROM) in.blocks += (s[LENGTH] - LONG_RUN_FROM + 1) * LONG_RUN_STEP;

  platform::ProAudioSpectrumConfig& card = in.machine.card;
  card.base = BaseOf(s[CARD_BASE]);
  card.irq = s[CARD_IRQ] & 15;
  card.dma = s[CARD_DMA] & 7;
  card.present = !(s[MACHINE] & 1);
  card.driverPresent = !(s[MACHINE] & 2);
  in.machine.machine.desqview = (s[MACHINE] & 4) != 0;
  card.interruptControl = InterruptControlOf(s[MACHINE]);
  card.version = static_cast<std::uint8_t>(s[MACHINE] >> 5);
  in.machine.machine.freeMemoryKb = 3u * s[FREE_MEMORY];
  return in;
}

std::uint64_t MachineKey(const platform::PcConfig& config) {
  const platform::ProAudioSpectrumConfig& c = config.card;
  // Clamped first, so amounts beyond a limit share the key of that limit.
  const unsigned freeKb =
      std::clamp(config.machine.freeMemoryKb, platform::Machine::MIN_FREE_KB, platform::Machine::MAX_FREE_KB);
  std::uint64_t key = c.base;
  for (const auto& [value, bits] : {std::pair<unsigned, int>{static_cast<unsigned>(c.irq), 8},
                                   {static_cast<unsigned>(c.dma), 8},
                                   {c.present, 1},
                                   {c.driverPresent, 1},
                                   {config.machine.desqview, 1},
                                   {static_cast<unsigned>(c.interruptControl), 2},
                                   {c.version, 8},
                                   {freeKb, 10}}) {
    // Each value must fit its width, or it would spill into the field before it. The widths add up
    // to 39 bits, which leaves ample room for the 16-bit base on top.
    key = key << bits | value;
  }
  return key;
}

Stroke StrokeOf(Key key) {
  // Indexed by the key's number, so the order must match the first five entries of Key.
  static const char* const NAMED[] = {"+", "-", "esc", "enter", "space"};
  switch (key) {
    case Key::UP: return Extended(0x48);
    case Key::DOWN: return Extended(0x50);
    case Key::LEFT: return Extended(0x4B);
    case Key::RIGHT: return Extended(0x4D);
    case Key::KEYPAD_PLUS: return {{0x4E}, {0xCE}};
    case Key::KEYPAD_MINUS: return {{0x4A}, {0xCA}};
    case Key::LETTER: return {{0x1E}, {0x9E}};
    default: {
      // The result is used unchecked, so each name above must be one that KeyStrokeFor knows.
      const auto stroke = platform::KeyStrokeFor(NAMED[static_cast<int>(key)]);
      return {stroke->press, stroke->release};
    }
  }
}

// The same bytes, sizes and seed give the same result. The buffer must have room for maxSize
// bytes; the input comes back unchanged if the default trailer does not fit.
std::size_t MutateTrailer(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::size_t trailer = TrailerSize({data, size});
  if (trailer == 0) {
    const std::vector<std::uint8_t> t = DefaultTrailer();
    if (size + t.size() > maxSize) return size;
    std::memcpy(data + size, t.data(), t.size());
    size += t.size();
    trailer = t.size();
  }
  std::uint8_t* keys = data + size - trailer;
  std::size_t keyCount = (trailer - FIXED_BYTES) / KEY_BYTES;
  std::uint8_t* settings = keys + keyCount * KEY_BYTES;
  switch (below(6)) {
    case 0:  // one more key, anywhere in the list
      if (keyCount < MAX_KEYS && size + KEY_BYTES <= maxSize) {
        std::uint8_t* at = keys + below(keyCount + 1) * KEY_BYTES;
        // Moves everything behind the gap, including settings, count and magic; the count is then
        // written at its new place, found from the grown size.
        std::memmove(at + KEY_BYTES, at, static_cast<std::size_t>(data + size - at));
        // Half the new keys fall within the first 9.75 blocks, the rest anywhere in the byte's
        // range.
        at[0] = static_cast<std::uint8_t>(below(2) ? below(40) : below(256));
        at[1] = static_cast<std::uint8_t>(below(static_cast<std::size_t>(Key::COUNT)));
        size += KEY_BYTES;
        ++keyCount;
        data[size - MAGIC.size() - 1] = static_cast<std::uint8_t>(keyCount);
      }
      break;
    case 1:  // one key fewer
      if (keyCount > 0) {
        std::uint8_t* at = keys + below(keyCount) * KEY_BYTES;
        std::memmove(at, at + KEY_BYTES, static_cast<std::size_t>(data + size - at - KEY_BYTES));
        size -= KEY_BYTES;
        --keyCount;
        data[size - MAGIC.size() - 1] = static_cast<std::uint8_t>(keyCount);
      }
      break;
    case 2:  // a key moves or becomes another
      if (keyCount > 0) {
        std::uint8_t* k = keys + below(keyCount) * KEY_BYTES;
        if (below(2)) {
          // A nudge of -4 to +4 that wraps within the byte: 2 - 4 becomes 254, which moves the key
          // from block 0.5 to block 284.
          k[0] = static_cast<std::uint8_t>(below(2) ? k[0] + below(9) - 4 : below(256));
        } else {
          k[1] = static_cast<std::uint8_t>(below(static_cast<std::size_t>(Key::COUNT)));
        }
      }
      break;
    case 3:  // one option character
      settings[OPTIONS] ^= static_cast<std::uint8_t>(1u << below(8));
      break;
    case 4:  // the run's length
      settings[LENGTH] = static_cast<std::uint8_t>(below(2) ? 0 : LONG_RUN_FROM + below(256 - LONG_RUN_FROM));
      break;
    default:  // the machine
      if (below(2)) {
        settings[MACHINE] ^= static_cast<std::uint8_t>(1u << below(8));
      } else {
        // Replaces one byte from CARD_BASE to the last setting, leaving options and length alone.
        settings[CARD_BASE + below(SETTINGS_BYTES - CARD_BASE)] = static_cast<std::uint8_t>(random());
      }
      break;
  }
  return size;
}

}  // namespace fuzz_input
