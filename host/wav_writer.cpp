/*
 * Writes a 44-byte header as soon as the file opens, appends sound after it, and goes back to fill
 * in the sizes on closing. The first block of sound sets the format and rewrites the header. The
 * first failure is kept and stops further writing.
 */
#include "host/wav_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace host {

namespace {
// Lowest byte first whatever the host's byte order, as RIFF demands: 44 becomes 2C 00 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr std::uint32_t HEADER_BYTES = 44;
// The RIFF sizes are 32-bit; data beyond that is not recorded.
constexpr std::uint64_t MAX_DATA = 0xFFFFFFFFull - HEADER_BYTES;
}  // namespace

WavWriter::WavWriter(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) {
    Fail(std::strerror(errno));
    return;
  }
  WriteHeader();
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Fail(const std::string& what) {
  if (!failed_) error_ = "cannot write " + path_ + ": " + what;
  failed_ = true;
}

void WavWriter::WriteHeader() {
  std::uint8_t h[HEADER_BYTES] = {};
  const int channels = channels_ ? channels_ : 2;
  const auto data = static_cast<std::uint32_t>(dataBytes_);
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36.
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<std::uint16_t>(channels));
  Put32(h + 24, rate_);
  // One byte per sample, so a frame is as many bytes as there are channels.
  Put32(h + 28, rate_ * static_cast<std::uint32_t>(channels));
  Put16(h + 32, static_cast<std::uint16_t>(channels));
  Put16(h + 34, 8);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, HEADER_BYTES, file_) != HEADER_BYTES) {
    Fail(std::strerror(errno));
    return;
  }
  // Back to the end, or the next block would overwrite what follows the header.
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Write(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!ok() || bytes.empty()) return;
  if (channels_ == 0) {
    channels_ = channels;
    rate_ = static_cast<std::uint32_t>(std::lround(framesPerSecond));
    WriteHeader();
  }
  std::size_t n = bytes.size();
  // Keeps the part that still fits; after that n is 0 and blocks are dropped without a failure.
  if (dataBytes_ + n > MAX_DATA) n = static_cast<std::size_t>(MAX_DATA - dataBytes_);
  if (n == 0) return;
  if (std::fwrite(bytes.data(), 1, n, file_) != n) {
    Fail(std::strerror(errno));
    return;
  }
  dataBytes_ += n;
}

void WavWriter::Close() {
  if (!file_) return;
  if (!failed_) {
    WriteHeader();
    if (std::fflush(file_) != 0) Fail(std::strerror(errno));
  }
  // Closes even after a failure; Fail keeps the earlier reason.
  if (std::fclose(file_) != 0) Fail(std::strerror(errno));
  file_ = nullptr;
}

}  // namespace host
