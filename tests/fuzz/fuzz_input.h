// What a fuzz input holds besides the module: the keys typed and when, how
// long the run lasts, the program's option characters and the machine it
// runs on. They travel as a trailer after the module bytes, so that the
// fuzzer finds them as it finds anything else in the input:
//
//   module bytes | keys: 2 bytes each | settings: SETTINGS_BYTES | key count | "KEYS"
//
// An input without the closing "KEYS" is all module, run as before the
// trailer existed: the usual keys, a short run, the default machine.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pc_setup.h"

namespace fuzz_input {

constexpr std::array<std::uint8_t, 4> MAGIC = {'K', 'E', 'Y', 'S'};
constexpr std::size_t SETTINGS_BYTES = 7;
constexpr std::size_t KEY_BYTES = 2;
constexpr std::size_t MAX_KEYS = 32;

// The settings bytes, in trailer order.
enum Setting : std::size_t {
  OPTIONS = 0,  // bit i on: option character i+1 is "1", else "0"
  LENGTH,       // below LONG_RUN_FROM: the short run; from there on, longer in steps of LONG_RUN_STEP blocks
  CARD_BASE,    // an entry of the candidate bases, or (from 128 on) any port in 200h-3FCh
  CARD_IRQ,     // low four bits
  CARD_DMA,     // low three bits
  MACHINE,      // bit 0 no card, bit 1 no resident driver, bit 2 DESQview, bits 3-4 interrupt control kind, bits 5-7 card version
  FREE_MEMORY,  // three times this many KB free, within what DOS allows
};

constexpr std::uint8_t LONG_RUN_FROM = 224;
constexpr double LONG_RUN_STEP = 4.0;
constexpr double SHORT_RUN_BLOCKS = 6.5;

// Keys a trailer can type: the program's own and some it drops.
enum class Key : std::uint8_t { PLUS, MINUS, ESC, ENTER, SPACE, UP, DOWN, LEFT, RIGHT, KEYPAD_PLUS, KEYPAD_MINUS, LETTER, COUNT };

struct TypedKey {
  double block;  // blocks played before the key goes down
  Key key;
};

struct Input {
  std::span<const std::uint8_t> module;
  std::vector<TypedKey> keys;
  std::string options;  // the eight option characters
  double blocks = SHORT_RUN_BLOCKS;
  platform::PcConfig machine;  // keyboard script left empty: keys are typed by the harness
  bool operator==(const Input&) const = delete;
};

// The trailer's bytes for a run like the one without a trailer.
std::vector<std::uint8_t> DefaultTrailer();
// Length of the trailer at the end of the input, 0 when there is none.
std::size_t TrailerSize(std::span<const std::uint8_t> data);
Input Parse(std::span<const std::uint8_t> data);
// What the machine is built from, packed into one number (compared without
// a string compare, whose bytes the fuzzer would take up as a dictionary
// word): a new machine is needed only when it changes.
std::uint64_t MachineKey(const platform::PcConfig& config);
// Scan codes pressed and released for a key.
struct Stroke {
  std::vector<std::uint8_t> press, release;
};
Stroke StrokeOf(Key key);

// Changes one thing in the trailer at the end of data (adding the default
// trailer first when there is none); the new size of the whole input.
std::size_t MutateTrailer(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

}  // namespace fuzz_input
