// libFuzzer entry for many inputs per second: one machine and one player for
// the whole process, both restarted for every input (player_bench.h). The
// program runs on the module from its entry on, with the option characters,
// the keys and their moments, the run's length and the machine that the
// input's trailer asks for (fuzz_input.h); without a trailer, graphic screen
// and every display on, for a few blocks with "+", "-" and Enter typed.
// Built once for each program (fuzz_player, fuzz_player_s). The
// whole-program target (fuzz_module) keeps the real picture and the host.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/module_mutator.h"
#include "tests/fuzz/player_bench.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz_input::PlayerBench bench;
  bench.Run(fuzz_input::Parse({data, size}));
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  return fuzz_module::Mutate(data, size, maxSize, seed);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* a, std::size_t sizeA, const std::uint8_t* b,
                                                 std::size_t sizeB, std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
  return fuzz_module::CrossOver(a, sizeA, b, sizeB, out, maxOutSize, seed);
}
