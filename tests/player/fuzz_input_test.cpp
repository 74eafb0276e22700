// The fast fuzzer's inputs: a module with a trailer of keys, options and
// machine settings, played by the same bench as in the fuzzer. The trailer
// reaches the program as the fuzzer means it, and every input kept from a
// fuzzing finding plays to an end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_reset.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/player_bench.h"
#include "tests/support/run_program.h"

namespace {

using fuzz_input::Key;

std::vector<std::uint8_t> Demo() {
  const std::string bytes = testing_support::ReadFile(testing_support::DemoModulePath());
  return {bytes.begin(), bytes.end()};
}

// The demo with a trailer: the given keys (block in quarters, key) and the
// default settings with some bytes changed.
std::vector<std::uint8_t> WithTrailer(const std::vector<std::pair<std::uint8_t, Key>>& keys,
                                      const std::vector<std::pair<fuzz_input::Setting, std::uint8_t>>& settings) {
  std::vector<std::uint8_t> input = Demo();
  const std::vector<std::uint8_t> defaults = fuzz_input::DefaultTrailer();
  const auto fixed = defaults.end() - static_cast<long>(fuzz_input::SETTINGS_BYTES + 1 + fuzz_input::MAGIC.size());
  for (const auto& [block, key] : keys) {
    input.push_back(block);
    input.push_back(static_cast<std::uint8_t>(key));
  }
  const std::size_t at = input.size();
  input.insert(input.end(), fixed, defaults.end());
  for (const auto& [setting, value] : settings) input[at + setting] = value;
  input[input.size() - fuzz_input::MAGIC.size() - 1] = static_cast<std::uint8_t>(keys.size());
  return input;
}

struct Bench {
  fuzz_input::PlayerBench bench;
  // The tests after this one find the player as loaded, not as the program left it.
  ~Bench() { ResetProgramState(); }
};

TEST(FuzzInput, WithoutATrailerTheWholeInputIsTheModule) {
  const std::vector<std::uint8_t> demo = Demo();
  const fuzz_input::Input in = fuzz_input::Parse(demo);
  EXPECT_EQ(in.module.size(), demo.size());
  EXPECT_EQ(in.options, "01111000");
  EXPECT_EQ(in.keys.size(), 4u);

  std::vector<std::uint8_t> with = demo;
  const std::vector<std::uint8_t> trailer = fuzz_input::DefaultTrailer();
  with.insert(with.end(), trailer.begin(), trailer.end());
  EXPECT_EQ(fuzz_input::TrailerSize(with), trailer.size());
  EXPECT_EQ(fuzz_input::Parse(with).module.size(), demo.size());
  // A key count beyond the input or beyond the limit is no trailer.
  with[with.size() - 5] = 200;
  EXPECT_EQ(fuzz_input::TrailerSize(with), 0u);
}

TEST(FuzzInput, TheTrailerDecidesKeysLengthAndMachine) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, Key>> keys;
    std::vector<std::pair<fuzz_input::Setting, std::uint8_t>> settings;
    int status;
  };
  const Case cases[] = {
      {"Esc after two blocks", {{8, Key::ESC}}, {}, 128},
      {"Enter after two blocks", {{8, Key::ENTER}}, {}, 0},
      {"arrows, space and a letter are dropped", {{4, Key::UP}, {5, Key::LEFT}, {6, Key::SPACE}, {7, Key::LETTER}}, {}, 124},
      {"Esc past the short run's end", {{40, Key::ESC}}, {}, 124},
      {"Esc within a long run", {{40, Key::ESC}}, {{fuzz_input::LENGTH, 255}}, 128},
      {"too little memory to load", {{8, Key::ESC}}, {{fuzz_input::FREE_MEMORY, 10}}, -1},
      {"text screen, no card, DESQview", {{8, Key::ESC}}, {{fuzz_input::OPTIONS, 0}, {fuzz_input::MACHINE, 0x25}}, 128},
      {"another base, IRQ and DMA", {{8, Key::ENTER}}, {{fuzz_input::CARD_BASE, 3}, {fuzz_input::CARD_IRQ, 5}, {fuzz_input::CARD_DMA, 3}}, 0},
  };
  Bench b;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> input = WithTrailer(c.keys, c.settings);
    EXPECT_EQ(b.bench.Run(fuzz_input::Parse(input)), c.status) << c.what;
  }
}

TEST(FuzzInput, TheMutatorKeepsAWellFormedTrailer) {
  std::vector<std::uint8_t> input = Demo();
  const std::size_t moduleSize = input.size();
  input.resize(moduleSize + 512);
  std::size_t size = moduleSize;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    size = fuzz_input::MutateTrailer(input.data(), size, input.size(), seed);
    ASSERT_GT(fuzz_input::TrailerSize({input.data(), size}), 0u) << seed;
    EXPECT_EQ(fuzz_input::Parse({input.data(), size}).module.size(), moduleSize) << seed;
  }
}

TEST(FuzzInput, FindingsKeptFromFuzzingPlayToAnEnd) {
  Bench b;
  for (const std::string& file : testing_support::FuzzRegressionFiles()) {
    const std::string bytes = testing_support::ReadFile(file);
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    const int status = b.bench.Run(fuzz_input::Parse(input));
    EXPECT_TRUE(status == 0 || status == 124 || status == 128 || status == -1) << file << " " << status;
  }
}

}  // namespace
