// The card's bytes in the page: handed to the page's audio output while it
// plays for a listener, or kept for the caller when rendering free-running.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "host/run/play_window.h"
#include "host/run/run_output.h"

namespace host::web {

// Bytes whose room is made without filling it: each byte is written once,
// by the copy of what the card played.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using RecordedBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

// Gathers what the card played and hands it to the page in one piece each
// time the machine waits, so the page never sees a half-done block. Each
// piece says where in the song it begins, so the page knows what it plays.
class PageSpeaker : public RunOutput {
 public:
  explicit PageSpeaker(const PlayWindow& play) : play_(play) {}
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;
  void Finish(const RunEnd& /*end*/) override { Flush(); }
  // Hands over what was gathered once it is a few hundredths of a second of
  // sound: each hand-over costs the page a message to its audio thread.
  void FlushSome();
  void Flush();

 private:
  const PlayWindow& play_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pendingFrame_ = 0;
  int channels_ = 2;
  double framesPerSecond_ = 0;
};

// Everything the card played, into `bytes`; the run ends when `frameLimit`
// frames are there (0: no limit). With a limit, room for all of them (in
// stereo) is made at once, so the bytes are never moved while the run goes.
class PageRecording : public RunOutput {
 public:
  PageRecording(RecordedBytes& bytes, std::uint64_t frameLimit);
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;

 private:
  RecordedBytes& bytes_;
  std::uint64_t frameLimit_;
};

}  // namespace host::web
