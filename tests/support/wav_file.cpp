/*
 * Decodes a WAV header at fixed byte offsets and works out the playing time. ReadWav fills the
 * fields even when the tags are wrong, so callers must look at valid. Seconds counts the bytes
 * present in data, not the announced dataSize.
 */
#include "tests/support/wav_file.h"

namespace testing_support {

namespace {

constexpr std::size_t HEADER_SIZE = 44;

// RIFF numbers are little-endian.
std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

double WavFile::Seconds() const {
  const unsigned frameBytes = static_cast<unsigned>(channels * bits / 8);
  if (frameBytes == 0 || rate == 0) return 0;
  return static_cast<double>(data.size()) / frameBytes / rate;
}

WavFile ReadWav(const std::string& bytes) {
  WavFile wav;
  if (bytes.size() < HEADER_SIZE) return wav;
  wav.channels = static_cast<int>(Little(bytes, 22, 2));
  wav.rate = Little(bytes, 24, 4);
  wav.bits = static_cast<int>(Little(bytes, 34, 2));
  wav.dataSize = Little(bytes, 40, 4);
  wav.data = bytes.substr(HEADER_SIZE);
  // The RIFF size counts what follows it: 1000 bytes of sound need 1036 here.
  wav.valid = bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 8, "WAVEfmt ") == 0 &&
              bytes.compare(36, 4, "data") == 0 && Little(bytes, 4, 4) == 36 + wav.dataSize;
  return wav;
}

}  // namespace testing_support
