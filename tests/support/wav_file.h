// Reads back the WAV files the programs record: the 44-byte header of a PCM
// file (RIFF, "WAVEfmt ", "data") and the bytes after it.
#pragma once
#include <cstdint>
#include <string>

namespace testing_support {

struct WavFile {
  bool valid = false;          // the header's tags are in place and its two sizes agree
  int channels = 0;
  std::uint32_t rate = 0;
  int bits = 0;
  std::uint32_t dataSize = 0;  // what the header announces
  std::string data;            // every byte after the header, announced or not

  // Length of the recorded sound.
  double Seconds() const;
};

// Files shorter than a header give an empty, invalid WavFile.
WavFile ReadWav(const std::string& bytes);

}  // namespace testing_support
