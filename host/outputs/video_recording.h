// --video: the screen at every frame time of virtual time and the sound the
// card played, filmed into one video file (see VideoWriter and VideoSink).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/run/run_output.h"
#include "host/screen/text_screen.h"
#include "host/outputs/video_sink.h"
#include "host/run/virtual_timer.h"
#include "platform/machine.h"

namespace host {

class VideoRecording : public RunOutput {
 public:
  // Says at once, in one line, why the file cannot be written; without a
  // library every video is refused.
  VideoRecording(platform::Machine& machine, const VideoLibrary* videos, const std::string& path,
                 const VideoFilm& film);
  bool Ready() const override { return writer_ != nullptr; }
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return reported_; }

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
  // Takes the picture of the frame due now and returns the next frame's
  // time. A frame goes to the file once time has moved past its moment.
  platform::Tick FilmFrame();
  void HandOver();
  void ReportFailure();

  platform::Machine& machine_;
  int framesPerSecond_;
  std::unique_ptr<VideoSink> writer_;
  std::int64_t nextFrame_ = 0;
  std::optional<Shown> shown_;
  bool taken_ = false;                  // a frame is waiting to be handed over
  std::optional<ScreenImage> pending_;  // its picture, unless it repeats the one before
  bool soundStarted_ = false;
  bool reported_ = false;
  std::optional<VirtualTimer> frames_;  // last: starts once the writer is open
};

}  // namespace host
