// Records what the card played as a standard PCM WAV file: 8-bit unsigned,
// mono or stereo as the card plays, at the card's frame rate rounded to
// whole hertz. The header is brought up to date now and then and at the
// end, so the file stays a valid WAV holding everything written so far,
// even when the disk fills or the run is cut short.
#pragma once
#include <cstdint>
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
  bool opened() const { return fd_ >= 0 || closed_; }
  const std::string& error() const { return error_; }
  // Appends frames; the first call fixes channels and rate for the file.
  void Write(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  // Fixes channels and rate unless frames already did.
  void SetFormat(int channels, double framesPerSecond);
  bool formatSet() const { return channels_ != 0; }
  // Writes the final sizes and closes the file.
  void Close();
  std::uint64_t dataBytes() const { return dataBytes_; }

 private:
  bool WriteAll(const std::uint8_t* data, std::size_t size);
  void WriteHeader();
  void Fail(int err);
  std::string path_;
  int fd_ = -1;
  bool closed_ = false;
  bool failed_ = false;
  std::string error_;
  int channels_ = 0;
  std::uint32_t rate_ = 0;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t headerAt_ = 0;  // data size the header on disk announces
};

}  // namespace host
