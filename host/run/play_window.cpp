/*
 * Counts the card's frames in Pass and cuts off the silent start and what lies past the end;
 * SkipAhead converts its seconds with the rate Pass last stored.
 */
#include "host/run/play_window.h"

#include <algorithm>

#include "host/run/nearest.h"

namespace host {

void PlayWindow::SkipAhead(double seconds) {
  // Jumps add up: at frame 1000 with silence until 5000, 2000 more frames give 7000.
  const std::uint64_t from = std::max(frames_, silentUntil_.value_or(0));
  silentUntil_ = from + static_cast<std::uint64_t>(Nearest(seconds * frameRate_));
}

std::span<const std::uint8_t> PlayWindow::Pass(std::span<const std::uint8_t> bytes, int channels,
                                               double framesPerSecond) {
  frameRate_ = framesPerSecond;
  if (startSeconds_) {
    // The rate is known with the first frames the card plays.
    silentUntil_ = static_cast<std::uint64_t>(Nearest(*startSeconds_ * framesPerSecond));
    startSeconds_.reset();
  }
  const std::uint64_t first = frames_;
  frames_ += bytes.size() / static_cast<std::size_t>(channels);
  std::uint64_t from = std::max(first, silentUntil_.value_or(0));
  std::uint64_t to = end_ ? std::min(frames_, *end_) : frames_;
  if (to <= from) return {};
  const auto ch = static_cast<std::uint64_t>(channels);
  // A sample is one byte, so in stereo a first of 100 and a from of 120 skip 40 bytes.
  return bytes.subspan((from - first) * ch, (to - from) * ch);
}

}  // namespace host
