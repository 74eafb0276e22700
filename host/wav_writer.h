// Records what the card played as a standard PCM WAV file: 8-bit unsigned,
// mono or stereo as the card plays, at the card's frame rate rounded to
// whole hertz. The header is rewritten whenever the format would change
// and at the end, so the file is valid once closed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class WavWriter {
 public:
  explicit WavWriter(std::string path);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }
  // Appends frames; the first call fixes channels and rate for the file.
  void Write(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  // Writes the final sizes and closes the file.
  void Close();
  std::uint64_t dataBytes() const { return dataBytes_; }

 private:
  void WriteHeader();
  void Fail(const std::string& what);
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
  int channels_ = 0;
  std::uint32_t rate_ = 0;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace host
