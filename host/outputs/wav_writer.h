// Records what the card played as a standard PCM WAV file: 8-bit unsigned,
// mono or stereo as the card plays, at the card's frame rate rounded to
// whole hertz. The sound is written in blocks of 128 KiB that end on
// 128 KiB boundaries of the file, each followed by a header brought up to
// date, and at the end, so the file stays a valid WAV even when the disk
// fills or the run is cut short; a run killed outright loses at most the
// last block (about 1.5 s of stereo). Where the output cannot seek (a
// pipe), the header goes out once, before the sound, with the lengths
// that streaming readers take for "until the end".
#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/output_open.h"

namespace host {

class WavWriter {
 public:
  static constexpr std::size_t HEADER_BYTES = 44;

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
  bool WriteAll(const std::uint8_t* data, std::size_t size, std::size_t& written);
  std::array<std::uint8_t, HEADER_BYTES> Header(std::uint64_t data) const;
  void WriteHeader();
  void Flush();
  std::size_t BlockRoom() const;
  void Fail(int err);
  void WriteStreamHeader();
  std::string path_;
  OutputFile file_;
  int fd_ = -1;
  off_t start_ = 0;        // where the header sits
  bool seekable_ = true;   // false: a stream, whose header is written once
  bool headerSent_ = false;
  bool closed_ = false;
  bool failed_ = false;
  std::string error_;
  int channels_ = 0;
  std::uint32_t rate_ = 0;
  std::uint64_t dataBytes_ = 0;
  std::vector<std::uint8_t> pending_;  // sound not yet in the file
};

}  // namespace host
