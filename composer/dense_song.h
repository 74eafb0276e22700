// A song that keeps the renderer busy: all four channels start a looping
// note on every row, with arpeggios, slides and volume slides between them.
// With `endless` the last position jumps back to the first, so the song
// never ends. The benchmarks and the browser tests play it.
#pragma once
#include <cstdint>
#include <vector>

namespace composer {

std::vector<std::uint8_t> DenseModule(bool endless);

}  // namespace composer
