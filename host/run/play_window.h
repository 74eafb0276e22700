// The stretch of the song the outputs get. The card's frames are counted
// from the first one it plays; before `start` (and while a jump ahead runs)
// the outputs get nothing and the machine may run at full speed; once the
// card has played up to `end` the run is over.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace host {

class PlayWindow {
 public:
  void StartAt(double seconds) { startSeconds_ = seconds; }
  void EndAt(std::uint64_t frame) { end_ = frame; }
  // Runs on silently for `seconds` from where the card stands.
  void SkipAhead(double seconds);

  // Counts the card's bytes and returns the part the outputs get.
  std::span<const std::uint8_t> Pass(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  bool Silent() const { return silentUntil_ && frames_ < *silentUntil_; }
  bool Over() const { return end_ && frames_ >= *end_; }
  std::uint64_t frames() const { return frames_; }
  double frameRate() const { return frameRate_; }
  double Seconds() const { return frameRate_ > 0 ? static_cast<double>(frames_) / frameRate_ : 0; }

 private:
  std::optional<double> startSeconds_;
  std::optional<std::uint64_t> silentUntil_;
  std::optional<std::uint64_t> end_;
  std::uint64_t frames_ = 0;
  double frameRate_ = 0;
};

}  // namespace host
