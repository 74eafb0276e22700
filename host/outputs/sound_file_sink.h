// What a sound file recording encodes into, and how a host reaches the
// encoder: the native programs load it with its library only when a run
// asks for such a file. The host opens the file itself (see OutputFile) and
// lends the encoder its descriptor.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace host {

class SoundFileSink {
 public:
  virtual ~SoundFileSink() = default;
  // Takes frames of 8-bit unsigned samples; false once a write has failed.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  // Encodes what is left and brings the file's stream information up to
  // date where the file can seek; false when that failed.
  virtual bool Finish() = 0;
  // Why the last call failed, in a few words.
  virtual std::string error() const = 0;
};

struct SoundFileLibrary {
  // Why there is no encoder; empty when `open` is set.
  std::string problem;
  std::function<std::unique_ptr<SoundFileSink>(int fd, int channels, std::uint32_t rate)> open;
};

}  // namespace host
