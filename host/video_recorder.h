// Films a run: the screen at every frame time of virtual time and the sound
// the card played go into one video file.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/text_screen.h"
#include "host/video_writer.h"
#include "platform/machine.h"

namespace host {

class VideoRecorder {
 public:
  // Reports a file that cannot be written at once, in one line.
  VideoRecorder(platform::Machine& machine, const std::string& path, int framesPerSecond, bool withSound);

  // 0 when the file is being written, else the exit status for the refusal.
  int refusal() const { return refusal_; }
  // The screen as it stands now is what the monitor showed up to `tick`:
  // every frame time up to there gets its picture.
  void FilmUpTo(platform::Tick tick);
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond);
  // Finishes the file; false when writing it failed at some point.
  bool Finish();

 private:
  // What decides the picture, to tell a changed screen from a repeat.
  struct Shown {
    std::uint8_t mode = 0;
    std::uint64_t vgaChange = 0;
    TextScreen text;
    bool operator==(const Shown&) const = default;
  };
  Shown NowShown() const;
  platform::Tick FrameTick(std::int64_t frame) const;
  void ReportFailure();

  platform::Machine& machine_;
  int framesPerSecond_;
  int refusal_ = 0;
  std::unique_ptr<VideoWriter> writer_;
  std::int64_t nextFrame_ = 0;
  std::optional<Shown> shown_;
  bool soundStarted_ = false;
  bool reported_ = false;
};

}  // namespace host
