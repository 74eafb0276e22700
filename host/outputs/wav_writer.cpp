#include "host/outputs/wav_writer.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/run/nearest.h"

namespace host {

namespace {
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// The RIFF sizes are 32-bit; data beyond that is not recorded.
constexpr std::uint64_t MAX_DATA = 0xFFFFFFFFull - WavWriter::HEADER_BYTES;
// The header follows the data about once a second of stereo sound.
constexpr std::uint64_t HEADER_REFRESH_BYTES = 1u << 17;
// The data length of a stream's header: the value that streaming readers
// take for "length not known, read to the end" (2 GB, some 7 hours).
constexpr std::uint64_t STREAM_DATA_BYTES = 0x7FFFF000;
}  // namespace

WavWriter::WavWriter(std::string path) : path_(std::move(path)), file_(OutputFile::Open(path_)) {
  fd_ = file_.fd();
  if (fd_ < 0) {
    Fail(file_.error());
    return;
  }
  start_ = ::lseek(fd_, 0, SEEK_CUR);
  const int flags = ::fcntl(fd_, F_GETFL);
  // Writes at an offset would land at the end of a file opened to append.
  seekable_ = start_ >= 0 && flags >= 0 && !(flags & O_APPEND);
  pending_.reserve(HEADER_REFRESH_BYTES);
  if (!seekable_) return;
  WriteHeader();
  // The sound follows the header; from here on the file grows by plain
  // appends, and only the header is rewritten in place.
  if (!failed_ && ::lseek(fd_, start_ + HEADER_BYTES, SEEK_SET) < 0) Fail(errno);
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Fail(int err) {
  if (!failed_) error_ = "cannot write " + path_ + ": " + std::strerror(err);
  failed_ = true;
}

// Writes out what it can; false, with the failure kept, when not all of it
// reached the file. Returns how many bytes did in `written`.
bool WavWriter::WriteAll(const std::uint8_t* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::array<std::uint8_t, WavWriter::HEADER_BYTES> WavWriter::Header(std::uint64_t data) const {
  std::array<std::uint8_t, HEADER_BYTES> bytes{};
  std::uint8_t* h = bytes.data();
  const int channels = channels_ ? channels_ : 2;
  if (channels_ == 2) data &= ~std::uint64_t{1};
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, static_cast<std::uint32_t>(36 + data));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<std::uint16_t>(channels));
  Put32(h + 24, rate_);
  Put32(h + 28, rate_ * static_cast<std::uint32_t>(channels));
  Put16(h + 32, static_cast<std::uint16_t>(channels));
  Put16(h + 34, 8);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, static_cast<std::uint32_t>(data));
  return bytes;
}

void WavWriter::WriteHeader() {
  if (!seekable_) return;
  const std::array<std::uint8_t, HEADER_BYTES> h = Header(dataBytes_);
  // Rewriting the header never needs new space, so it works on a full disk too.
  if (::pwrite(fd_, h.data(), h.size(), start_) != static_cast<ssize_t>(h.size())) Fail(errno);
}

// A stream's header goes out once, as soon as the format is known.
void WavWriter::WriteStreamHeader() {
  if (seekable_ || headerSent_ || fd_ < 0 || failed_) return;
  headerSent_ = true;
  const std::array<std::uint8_t, HEADER_BYTES> h = Header(STREAM_DATA_BYTES);
  std::size_t written = 0;
  WriteAll(h.data(), h.size(), written);
}

void WavWriter::Write(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (fd_ < 0 || failed_ || bytes.empty()) return;
  SetFormat(channels, framesPerSecond);
  std::size_t n = bytes.size();
  const std::uint64_t recorded = dataBytes_ + pending_.size();
  if (recorded + n > MAX_DATA) n = static_cast<std::size_t>(MAX_DATA - recorded);
  if (n == 0) return;
  // The sound waits until it fills the block; the buffer never grows past one.
  const std::uint8_t* data = bytes.data();
  while (n > 0 && !failed_) {
    const std::size_t take = std::min(n, BlockRoom() - pending_.size());
    pending_.insert(pending_.end(), data, data + take);
    data += take;
    n -= take;
    if (pending_.size() == BlockRoom()) Flush();
  }
}

// The sound that fills the file up to the next block boundary. Writes that
// start and end on the boundaries fill whole large pages of the kernel's
// file cache; the header's 44 bytes in front of the sound made every block
// begin and end inside one, and the kernel cached each block in six pieces.
std::size_t WavWriter::BlockRoom() const {
  const std::uint64_t end = static_cast<std::uint64_t>(seekable_ ? start_ : 0) + HEADER_BYTES + dataBytes_;
  return static_cast<std::size_t>(HEADER_REFRESH_BYTES - end % HEADER_REFRESH_BYTES);
}

// The sound goes to the file in blocks that end on multiples of
// HEADER_REFRESH_BYTES, each followed by a header that announces it, so the
// file on disk is always a valid WAV.
void WavWriter::Flush() {
  if (pending_.empty() || fd_ < 0 || failed_) return;
  std::size_t written = 0;
  WriteAll(pending_.data(), pending_.size(), written);
  // Only whole bytes that reached the file count; the header keeps the data
  // a multiple of the frame size.
  dataBytes_ += written;
  pending_.clear();
  WriteHeader();
}

void WavWriter::SetFormat(int channels, double framesPerSecond) {
  if (channels_ != 0) return;
  channels_ = channels;
  rate_ = static_cast<std::uint32_t>(Nearest(framesPerSecond));
  if (fd_ >= 0 && !failed_) WriteHeader();
  WriteStreamHeader();
}

void WavWriter::Close() {
  if (fd_ < 0) return;
  Flush();
  WriteHeader();
  if (!file_.Close() && !failed_) Fail(errno);
  fd_ = -1;
  closed_ = true;
}

}  // namespace host
