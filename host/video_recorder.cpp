/*
 * Turns a run's virtual time into evenly spaced frames and passes them, with the card's sound, to
 * a VideoWriter. nextFrame_ counts the frames handed over, so FilmUpTo adds just those that have
 * come due since. It has to be called before the screen changes, as it reads the screen as it
 * stands now. After a refusal in the constructor the other public calls do nothing, and Finish
 * returns false.
 */
#include "host/video_recorder.h"

#include <iostream>

#include "platform/clock.h"
#include "platform/vga.h"

namespace host {

VideoRecorder::VideoRecorder(platform::Machine& machine, const std::string& path, int framesPerSecond,
                             bool withSound)
    : machine_(machine), framesPerSecond_(framesPerSecond) {
  const VideoRefusal refusal = VideoWriter::Check(path);
  if (refusal.status != 0) {
    std::cerr << "tonvala: " << refusal.message << "\n";
    refusal_ = refusal.status;
    return;
  }
  writer_ = std::make_unique<VideoWriter>(path, framesPerSecond, withSound);
  if (!writer_->opened() || !writer_->ok()) {
    std::cerr << "tonvala: " << writer_->error() << "\n";
    reported_ = true;
    refusal_ = 1;
  }
}

platform::Tick VideoRecorder::FrameTick(std::int64_t frame) const {
  // The same rounding as a screenshot at that time.
  return platform::SecondsToTicks(static_cast<double>(frame) / framesPerSecond_);
}

VideoRecorder::Shown VideoRecorder::NowShown() const {
  Shown s;
  s.mode = machine_.video.Mode();
  if (machine_.video.IsTextMode()) {
    s.text = TextScreen::Capture(machine_.video);
  } else if (const platform::Vga* vga = platform::FindVga(machine_)) {
    s.vgaChange = vga->changeCount();
  }
  return s;
}

void VideoRecorder::FilmUpTo(platform::Tick tick) {
  if (refusal_ != 0 || FrameTick(nextFrame_) > tick) return;
  const Shown now = NowShown();
  if (shown_ == now) {
    writer_->RepeatFrame();
  } else {
    writer_->AddFrame(CaptureScreen(machine_));
    shown_ = now;
  }
  // Time only moves while the CPU idles, so the screen stood still until `tick`.
  for (++nextFrame_; FrameTick(nextFrame_) <= tick; ++nextFrame_) writer_->RepeatFrame();
  ReportFailure();
}

void VideoRecorder::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (refusal_ != 0 || bytes.empty()) return;
  double start = 0;
  if (!soundStarted_) {
    // The card hands its frames over after playing them.
    const double frames = static_cast<double>(bytes.size() / static_cast<std::size_t>(channels));
    // A sample is one byte: 4410 stereo bytes are 2205 frames, 0.05 s at 44100, so a block handed
    // over at 2.05 s began at 2 s.
    start = std::max(0.0, platform::TicksToSeconds(machine_.clock.now()) - frames / framesPerSecond);
    soundStarted_ = true;
  }
  writer_->AddAudio(bytes, channels, framesPerSecond, start);
  ReportFailure();
}

bool VideoRecorder::Finish() {
  if (refusal_ != 0) return false;
  // The frames due since the last call must go in before Close.
  FilmUpTo(machine_.clock.now());
  writer_->Close();
  ReportFailure();
  return writer_->ok();
}

void VideoRecorder::ReportFailure() {
  if (reported_ || writer_->ok()) return;
  std::cerr << "tonvala: " << writer_->error() << "\n";
  reported_ = true;
}

}  // namespace host
