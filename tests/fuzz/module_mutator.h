// A mutator that knows the module file's layout, for libFuzzer's custom
// mutator hooks: it changes header fields, sample lengths and loops, order
// entries, cells and effects as such, so that most inputs stay close to real
// modules and reach the replay's deep paths; now and then it hands the raw
// bytes to libFuzzer's own mutations.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz_module {

std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);
// Header of one input, patterns and sample data of the other.
std::size_t CrossOver(const std::uint8_t* a, std::size_t sizeA, const std::uint8_t* b, std::size_t sizeB,
                      std::uint8_t* out, std::size_t maxOutSize, unsigned int seed);

}  // namespace fuzz_module
