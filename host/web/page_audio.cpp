/*
 * Two receivers of the card's sound, one byte per channel in a frame. PageSpeaker gathers blocks
 * until a flush passes them to the page with their first frame's number. PageRecording appends
 * them to the caller's vector and ends the run by throwing at the limit.
 */
#include "host/web/page_audio.h"

#include <cstring>

#include "host/run/options.h"
#include "host/web/page_bridge.h"
#include "platform/types.h"

namespace host::web {

void PageSpeaker::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  // Flushed before the fields change, since PagePlay takes one format for the whole piece.
  if (channels != channels_ || framesPerSecond != framesPerSecond_) Flush();
  channels_ = channels;
  framesPerSecond_ = framesPerSecond;
  // The window has counted these frames already.
  if (pending_.empty()) pendingFrame_ = play_.frames() - bytes.size() / static_cast<std::size_t>(channels);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

namespace {
constexpr double HAND_OVER_SECONDS = 0.04;
}  // namespace

void PageSpeaker::FlushSome() {
  // At 44100 frames a second in stereo, 1764 frames, or 3528 bytes, are enough.
  const double frames = static_cast<double>(pending_.size()) / channels_;
  if (frames >= HAND_OVER_SECONDS * framesPerSecond_) Flush();
}

void PageSpeaker::Flush() {
  if (pending_.empty()) return;
  PagePlay(pending_.data(), pending_.size(), channels_, framesPerSecond_, pendingFrame_);
  // Being empty again makes the next AudioPlayed set a new pendingFrame_.
  pending_.clear();
}

PageRecording::PageRecording(RecordedBytes& bytes, std::uint64_t frameLimit)
    : bytes_(bytes), frameLimit_(frameLimit) {
  bytes_.reserve(static_cast<std::size_t>(frameLimit_) * 2);
}

// Room made, then one copy: the library's insertion from a range copies
// byte by byte.
void PageRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double /*framesPerSecond*/) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + bytes.size());
  std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
  const std::uint64_t limit = frameLimit_ * static_cast<std::uint64_t>(channels);
  if (frameLimit_ && bytes_.size() >= limit) {
    // The last block may overshoot: 1000 stereo frames keep exactly 2000 bytes.
    bytes_.resize(limit);
    throw platform::Terminated{EXIT_MACHINE_STOPPED};
  }
}

}  // namespace host::web
