// Reads back the WAV files the host writes: the format fields and the data.
#pragma once
#include <cstdint>
#include <string>

namespace testing_support {

struct Wav {
  int channels = 0;
  std::uint32_t rate = 0;
  int bits = 0;
  std::string data;
  bool sizesAgree = false;  // the RIFF and data sizes match the file's length
};

// An empty Wav (channels 0) when the bytes are no WAV file.
Wav ParseWav(const std::string& file);

}  // namespace testing_support
