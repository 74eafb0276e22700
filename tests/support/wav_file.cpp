#include "tests/support/wav_file.h"

namespace testing_support {

Wav ParseWav(const std::string& file) {
  Wav w;
  if (file.size() < 44 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 8, "WAVEfmt ") != 0) return w;
  auto u16 = [&](std::size_t o) {
    return static_cast<unsigned>(static_cast<unsigned char>(file[o]) | (static_cast<unsigned char>(file[o + 1]) << 8));
  };
  auto u32 = [&](std::size_t o) { return u16(o) | (u16(o + 2) << 16); };
  w.channels = static_cast<int>(u16(22));
  w.rate = u32(24);
  w.bits = static_cast<int>(u16(34));
  const std::uint32_t size = u32(40);
  w.sizesAgree = u32(4) == 36 + size && file.size() == 44 + std::size_t{size};
  w.data = file.substr(44, size);
  return w;
}

}  // namespace testing_support
