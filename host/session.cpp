/*
 * Connects one run of the machine to the host: pacing, keys, sound, window and output files. The
 * constructor registers the session as the machine's host and opens what the options ask for; what
 * is not wanted stays null, so later code tests each pointer. Run executes the program, and
 * meanwhile the session's callbacks pass screen, sound and idle time to the outputs. Whether the
 * program returns or stops through one of the two exceptions Run catches, Finish then writes the
 * files and settles the exit status.
 */
#include "host/session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/png_writer.h"
#include "host/signals.h"
#include "platform/clock.h"
#include "platform/vga.h"

namespace host {

// Ends the run when the virtual clock reaches the limit.
class Session::TimeLimit : public platform::TimedDevice {
 public:
  explicit TimeLimit(platform::Tick limit) : limit_(limit) {}
  platform::Tick NextEvent() const override { return limit_; }
  void AdvanceTo(platform::Tick now) override {
    // The exception unwinds out of the clock and the program up to Run, which takes its code as
    // the exit status.
    if (now >= limit_) throw platform::Terminated{EXIT_MACHINE_STOPPED};
  }

 private:
  platform::Tick limit_;
};

// Writes pictures of the screen at given virtual times.
class Session::ScreenshotTimer : public platform::TimedDevice {
 public:
  ScreenshotTimer(platform::Machine& machine, std::vector<std::pair<double, std::string>> shots) : machine_(machine) {
    for (auto& [seconds, file] : shots) shots_.push_back({platform::SecondsToTicks(seconds), std::move(file)});
    // Pairs sort by tick first, then by file name. NextEvent and AdvanceTo look only at
    // shots_[next_], so they rely on this order.
    std::sort(shots_.begin(), shots_.end());
  }
  platform::Tick NextEvent() const override { return next_ < shots_.size() ? shots_[next_].first : platform::NEVER; }
  void AdvanceTo(platform::Tick now) override {
    // One call may cover several shots: with shots at ticks 100 and 150 and now at 200, both are
    // written, and both show the screen as it is at this call.
    while (next_ < shots_.size() && shots_[next_].first <= now) {
      const std::string error = WritePng(shots_[next_].second, CaptureScreen(machine_));
      if (!error.empty()) std::cerr << "tonvala: cannot write " << shots_[next_].second << ": " << error << "\n";
      // Moves on after a failed write too; otherwise the loop would try the same file forever.
      ++next_;
    }
  }

 private:
  platform::Machine& machine_;
  std::vector<std::pair<platform::Tick, std::string>> shots_;
  std::size_t next_ = 0;
};

Session::Session(platform::Machine& machine, const HostOptions& options, platform::PcDevices devices)
    : machine_(machine), options_(options), devices_(devices), pacer_(!options.FilesOnly()) {
  machine_.host = this;
  if (!options_.wav.empty()) {
    wav_ = std::make_unique<WavWriter>(options_.wav);
    if (!wav_->ok()) std::cerr << "tonvala: " << wav_->error() << "\n";
  }
  if (!options_.video.empty())
    video_ = std::make_unique<VideoRecorder>(machine_, options_.video, options_.videoFps, options_.pc.card.present);
  // Host keys and the audio device are opened only for a run in real time; one that only makes
  // files leaves both null.
  if (pacer_.realTime()) {
    keys_ = std::make_unique<TerminalKeys>();
    if (options_.audio) {
      audio_ = std::make_unique<AudioOut>();
      if (!audio_->available()) {
        std::cerr << "tonvala: no audio device (" << audio_->problem() << "); playing silently\n";
        audio_.reset();
      }
    }
    // Set only once the device is known to work, because the callback uses audio_ without a test.
    // audio_ must therefore stay in place for as long as the pacer may ask for the time.
    if (audio_) pacer_.SetClock([this] { return audio_->Clock(); });
  }
  if (!options_.screenshotsAt.empty()) {
    screenshots_ = std::make_unique<ScreenshotTimer>(machine_, options_.screenshotsAt);
    machine_.clock.Add(screenshots_.get());
  }
  if (options_.timeLimit) {
    timeLimit_ = std::make_unique<TimeLimit>(platform::SecondsToTicks(*options_.timeLimit));
    machine_.clock.Add(timeLimit_.get());
  }
}

Session::~Session() {
  // The clock holds plain pointers to the timers, so they are taken off it before the members are
  // destroyed.
  if (timeLimit_) machine_.clock.Remove(timeLimit_.get());
  if (screenshots_) machine_.clock.Remove(screenshots_.get());
  machine_.host = nullptr;
}

void Session::VideoModeWillChange(std::uint8_t oldMode, std::uint8_t /*newMode*/) {
  // The text dump is the text screen as it stood before the mode went.
  if (oldMode <= 3 || oldMode == 7) dumpSnapshot_ = TextScreen::Capture(machine_.video);
  // Each mode change overwrites the picture, so Finish finds the one from before the last change.
  if (!options_.screenshot.empty()) modeChangeImage_ = CaptureScreen(machine_);
}

void Session::VideoModeChanged(std::uint8_t mode) {
  // True from a mode change until something is drawn. If it is still true at the end, the last
  // mode change left a screen that nobody wrote to, and Finish takes the earlier picture.
  restored_ = true;
  terminal_.MarkDirty();
  const bool graphic = !(mode <= 3 || mode == 7);
  // The window is opened at the first graphic mode and tried once: after a failure, later mode
  // changes do not repeat the attempt or the message.
  if (graphic && pacer_.realTime() && options_.window && !windowTried_) {
    windowTried_ = true;
    window_ = std::make_unique<Window>();
    if (!window_->available()) {
      std::cerr << "tonvala: no display for the window (" << window_->problem() << "); going on without it\n";
      window_.reset();
    }
  }
}

void Session::ScreenChanged() {
  restored_ = false;
  terminal_.MarkDirty();
}

bool Session::PollHostKeys() {
  // A stop signal is reported like a key press, without reading any keys; Idle looks at the signal
  // again after the pacer returns and throws there.
  if (PendingStopSignal()) return true;
  if (!devices_.keyboard) return false;
  std::vector<std::string> keys;
  if (keys_) keys = keys_->Poll();
  if (window_) {
    const std::vector<std::string> typed = window_->Poll();
    keys.insert(keys.end(), typed.begin(), typed.end());
  }
  for (const std::string& k : keys) devices_.keyboard->TypeKey(k);
  return !keys.empty();
}

platform::Tick Session::Idle(platform::Tick now, platform::Tick target) {
  // Only a terminal that shows the screen needs a copy of it.
  if (terminal_.active()) terminal_.MaybeRefresh(TextScreen::Capture(machine_.video), machine_.video.IsTextMode());
  if (window_ && window_->DueForRefresh()) {
    const platform::Vga* vga = platform::FindVga(machine_);
    const std::uint64_t change = vga ? vga->changeCount() : 0;
    // The picture is converted and shown only when the VGA's count has moved since the last one
    // shown; without a VGA the count is taken as 0.
    if (change != shownVgaChange_) {
      shownVgaChange_ = change;
      window_->Show(CaptureScreen(machine_));
    }
  }
  // Tested before the wait so that a signal already pending ends the run at once, and again after
  // it for one that came meanwhile. The status is 128 plus the signal number, so SIGINT (2) gives
  // 130.
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  const platform::Tick reached = pacer_.Idle(now, target, [this] { return PollHostKeys(); });
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  // The pacer may report a tick beyond the target; the film stops at the target.
  if (video_) video_->FilmUpTo(std::min(reached, target));
  return reached;
}

void Session::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (wav_) wav_->Write(bytes, channels, framesPerSecond);
  if (video_) video_->AudioPlayed(bytes, channels, framesPerSecond);
  if (audio_) audio_->Play(bytes, channels, framesPerSecond);
}

int Session::Run(const std::function<void()>& program) {
  // The constructor only reports an output it cannot open; the run is refused here, before the
  // program starts and without going through Finish.
  if (wav_ && !wav_->opened()) return EXIT_CANNOT_WRITE;
  if (video_ && video_->refusal()) return video_->refusal();
  int code = 0;
  try {
    program();
  } catch (const platform::Terminated& t) {
    code = t.code;
  } catch (const NothingLeftToHappen&) {
    std::cerr << "tonvala: the machine waits for something that can never happen; the run ends\n";
    code = EXIT_MACHINE_STOPPED;
  }
  return Finish(code);
}

// Returns the exit status: a video that could not be written turns a
// clean end into a failure.
int Session::Finish(int code) {
  const TextScreen now = TextScreen::Capture(machine_.video);
  const bool textMode = machine_.video.IsTextMode();
  if (!options_.textDump.empty()) {
    // The copy from the last departure from a text mode comes first, then the live text screen,
    // and a blank one if the run ends in graphics with no copy.
    const TextScreen dump = dumpSnapshot_ ? *dumpSnapshot_ : (textMode ? now : TextScreen::Blank());
    std::ofstream out(options_.textDump, std::ios::binary | std::ios::trunc);
    out << dump.ToUtf8();
    if (!out) std::cerr << "tonvala: cannot write the text dump to " << options_.textDump << "\n";
  }
  if (!options_.screenshot.empty()) {
    // After the exit sequence set the saved mode back, the picture is the one
    // from just before; otherwise the screen as it stands.
    const bool restoredAtExit = restored_ && textMode && modeChangeImage_;
    const ScreenImage image = restoredAtExit ? *modeChangeImage_ : CaptureScreen(machine_);
    const std::string error = WritePng(options_.screenshot, image);
    if (!error.empty()) std::cerr << "tonvala: cannot write " << options_.screenshot << ": " << error << "\n";
  }
  window_.reset();
  terminal_.Finish(now, textMode, restored_);
  keys_.reset();
  if (wav_) {
    wav_->Close();
    if (!wav_->ok()) std::cerr << "tonvala: " << wav_->error() << "\n";
  }
  // Only a status of 0 is replaced, so a run stopped with 130 keeps that code even if the video
  // fails too.
  if (video_ && !video_->Finish() && code == 0) code = EXIT_CANNOT_WRITE;
  if (audio_) audio_->Drain();
  // Comes after the video is finished, so that the report carries the final exit code.
  if (!options_.report.empty()) WriteReport(code);
  return code;
}

void Session::WriteReport(int code) const {
  platform::Device::ReportLines lines;
  lines.emplace_back("exit_code", std::to_string(code));
  lines.emplace_back("virtual_ticks", std::to_string(machine_.clock.now()));
  lines.emplace_back("interrupts_delivered", std::to_string(machine_.cpu.deliveredCount()));
  lines.emplace_back("video_mode", std::to_string(machine_.video.Mode()));
  lines.emplace_back("open_files", std::to_string(machine_.dosFiles.openCount()));
  lines.emplace_back("dos_largest_free_paragraphs", std::to_string(machine_.dosMemory.LargestFree()));
  lines.emplace_back("desqview_time_slices", std::to_string(machine_.desqview.timeSliceReleases()));
  lines.emplace_back("desqview_critical_begins", std::to_string(machine_.desqview.criticalBegins()));
  lines.emplace_back("desqview_critical_ends", std::to_string(machine_.desqview.criticalEnds()));
  // Devices append their own lines after the fixed ones, in the machine's device order.
  for (const auto& device : machine_.devices()) device->Report(lines);
  std::ofstream out(options_.report, std::ios::trunc);
  for (const auto& [key, value] : lines) out << key << "=" << value << "\n";
  if (!out) std::cerr << "tonvala: cannot write the report to " << options_.report << "\n";
}

}  // namespace host
