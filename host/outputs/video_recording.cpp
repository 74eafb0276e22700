#include "host/outputs/video_recording.h"

#include <algorithm>
#include <iostream>

#include "platform/clock.h"
#include "platform/vga.h"

namespace host {

VideoRecording::VideoRecording(platform::Machine& machine, const VideoLibrary* videos, const std::string& path,
                               const VideoFilm& film)
    : machine_(machine), framesPerSecond_(film.framesPerSecond) {
  const std::string refusal =
      videos ? videos->refusal(path) : "cannot write " + path + ": this build has no video libraries";
  if (!refusal.empty()) {
    std::cerr << "tonvala: " << refusal << "\n";
    return;
  }
  std::unique_ptr<VideoSink> writer = videos->open(path, film);
  if (!writer->opened() || !writer->ok()) {
    std::cerr << "tonvala: " << writer->error() << "\n";
    return;
  }
  writer_ = std::move(writer);
  frames_.emplace(machine_.clock, std::max(FrameTick(0), machine_.clock.now()),
                  [this](platform::Tick) { return FilmFrame(); });
}

platform::Tick VideoRecording::FrameTick(std::int64_t frame) const {
  // The same rounding as a screenshot at that time.
  return platform::SecondsToTicks(static_cast<double>(frame) / framesPerSecond_);
}

VideoRecording::Shown VideoRecording::NowShown() const {
  Shown s;
  s.mode = machine_.video.Mode();
  if (machine_.video.IsTextMode()) {
    s.text = TextScreen::Capture(machine_.video);
  } else if (const platform::Vga* vga = platform::FindVga(machine_)) {
    s.vgaChange = vga->changeCount();
  }
  return s;
}

platform::Tick VideoRecording::FilmFrame() {
  HandOver();
  const Shown now = NowShown();
  if (shown_ != now) {
    pending_ = CaptureScreen(machine_);
    shown_ = now;
  }
  taken_ = true;
  return FrameTick(++nextFrame_);
}

void VideoRecording::HandOver() {
  if (!taken_) return;
  if (pending_) {
    writer_->AddFrame(std::move(*pending_));
    pending_.reset();
  } else {
    writer_->RepeatFrame();
  }
  taken_ = false;
  ReportFailure();
}

void VideoRecording::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!writer_ || bytes.empty()) return;
  double start = 0;
  if (!soundStarted_) {
    // The card hands its frames over after playing them.
    const double frames = static_cast<double>(bytes.size() / static_cast<std::size_t>(channels));
    start = std::max(0.0, platform::TicksToSeconds(machine_.clock.now()) - frames / framesPerSecond);
    soundStarted_ = true;
  }
  writer_->AddAudio(bytes, channels, framesPerSecond, start);
  ReportFailure();
}

void VideoRecording::Finish(const RunEnd& /*end*/) {
  if (!writer_) return;
  // The video covers the run's time: a frame whose moment is the very end
  // would show nothing of it.
  frames_.reset();
  if (nextFrame_ > 0 && FrameTick(nextFrame_ - 1) < machine_.clock.now()) HandOver();
  writer_->Close();
  ReportFailure();
}

void VideoRecording::ReportFailure() {
  // A write that failed is said once; the run goes on and ends with status 1,
  // as for the other outputs.
  if (reported_ || writer_->ok()) return;
  std::cerr << "tonvala: " << writer_->error() << "\n";
  reported_ = true;
}

}  // namespace host
