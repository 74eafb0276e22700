// tonvala-flac.so: the FLAC encoder, the program's only tie to libFLAC. It
// writes to a descriptor the program opened; where that can seek, the
// stream information at the front is brought up to date at the end.
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/native/library_entries.h"

namespace host {

namespace {

// The card's samples are 8-bit unsigned; FLAC stores them signed.
constexpr int SAMPLE_BITS = 8;
constexpr FLAC__int32 UNSIGNED_ZERO = 128;
constexpr unsigned COMPRESSION_LEVEL = 5;

// Write queues samples and hands whole frames to libFLAC, which calls back into WriteOut, SeekOut
// and TellOut with this object as `data`. The first failure is kept in error_, and from then on
// Write refuses further bytes.
class FlacEncoder final : public SoundFileSink {
 public:
  FlacEncoder(int fd, int channels, std::uint32_t rate) : fd_(fd), channels_(channels) {
    // The stream may begin past the front of the file, so the current position is its origin. A
    // pipe cannot seek and gives -1.
    start_ = ::lseek(fd_, 0, SEEK_CUR);
    encoder_ = FLAC__stream_encoder_new();
    if (!encoder_) {
      error_ = "out of memory";
      return;
    }
    FLAC__stream_encoder_set_channels(encoder_, static_cast<unsigned>(channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder_, SAMPLE_BITS);
    FLAC__stream_encoder_set_sample_rate(encoder_, rate);
    FLAC__stream_encoder_set_compression_level(encoder_, COMPRESSION_LEVEL);
    const bool seekable = start_ >= 0;
    // Without the seek and tell callbacks libFLAC writes strictly forward and leaves the stream
    // information as first written.
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        encoder_, WriteOut, seekable ? SeekOut : nullptr, seekable ? TellOut : nullptr, nullptr, this);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      error_ = FLAC__StreamEncoderInitStatusString[status];
      FLAC__stream_encoder_delete(encoder_);
      // A null encoder makes Write and Finish return false, while error() still tells why.
      encoder_ = nullptr;
    }
  }
  ~FlacEncoder() override {
    if (encoder_) {
      // Finishing may still write through the callbacks, so the descriptor must stay open until
      // this object is gone or Finish has run. It is not closed here.
      FLAC__stream_encoder_finish(encoder_);
      FLAC__stream_encoder_delete(encoder_);
    }
  }
  FlacEncoder(const FlacEncoder&) = delete;
  FlacEncoder& operator=(const FlacEncoder&) = delete;

  // A frame cut between two calls is encoded whole with the second.
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (!encoder_ || !error_.empty()) return false;
    // Moves the midpoint to zero: 0 becomes -128, 128 becomes 0 and 255 becomes 127.
    for (const std::uint8_t byte : bytes) samples_.push_back(FLAC__int32{byte} - UNSIGNED_ZERO);
    // Rounds down to whole frames: with two channels, five samples make two frames; four samples
    // are erased below and the fifth waits for the next call.
    const std::size_t frames = samples_.size() / static_cast<std::size_t>(channels_);
    const bool encoded =
        FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(), static_cast<unsigned>(frames));
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(frames * channels_));
    return encoded || Failed();
  }

  bool Finish() override {
    if (!encoder_) return false;
    // Encodes what libFLAC still buffers, so WriteOut can fail even here. The encoder is then
    // deleted and cleared, which keeps the destructor from finishing it twice.
    const bool finished = FLAC__stream_encoder_finish(encoder_);
    FLAC__stream_encoder_delete(encoder_);
    encoder_ = nullptr;
    return finished && error_.empty() ? true : Failed();
  }

  std::string error() const override { return error_; }

 private:
  // Keeps an earlier message, and prefers the system's reason for a failed write to the general
  // one. Returns false so that callers can pass it straight on.
  bool Failed() {
    if (error_.empty()) error_ = writeErrno_ ? std::strerror(writeErrno_) : "the encoder failed";
    return false;
  }

  static FLAC__StreamEncoderWriteStatus WriteOut(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                 uint32_t, uint32_t, void* data) {
    auto* self = static_cast<FlacEncoder*>(data);
    std::size_t done = 0;
    // One write may take only part of the buffer, so it goes on from `done` until all is out.
    while (done < bytes) {
      const ssize_t n = ::write(self->fd_, buffer + done, bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        self->writeErrno_ = n < 0 ? errno : ENOSPC;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
      }
      done += static_cast<std::size_t>(n);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }

  static FLAC__StreamEncoderSeekStatus SeekOut(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto* self = static_cast<FlacEncoder*>(data);
    // libFLAC counts from the stream's first byte: with start_ at 100, offset 8 is file position
    // 108.
    const off_t at = self->start_ + static_cast<off_t>(offset);
    return ::lseek(self->fd_, at, SEEK_SET) == at ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                  : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  }

  static FLAC__StreamEncoderTellStatus TellOut(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    auto* self = static_cast<FlacEncoder*>(data);
    const off_t at = ::lseek(self->fd_, 0, SEEK_CUR);
    // Also catches lseek's -1, since this callback is installed only when start_ is at least 0.
    if (at < self->start_) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at - self->start_);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }

  int fd_;
  int channels_;
  off_t start_ = -1;  // where the stream begins in the file; -1 when it cannot seek
  FLAC__StreamEncoder* encoder_ = nullptr;
  std::vector<FLAC__int32> samples_;  // interleaved, and the start of a cut frame
  int writeErrno_ = 0;
  std::string error_;
};

std::unique_ptr<SoundFileSink> Open(int fd, int channels, std::uint32_t rate) {
  return std::make_unique<FlacEncoder>(fd, channels, rate);
}

constexpr FlacEntries ENTRIES{LIBRARY_INTERFACE, Open};
}  // namespace

}  // namespace host

TONVALA_LIBRARY_ENTRY const host::FlacEntries* TonvalaFlacEntries() { return &host::ENTRIES; }
