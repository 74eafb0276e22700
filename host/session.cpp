#include "host/session.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/clock.h"

namespace host {

// Ends the run when the virtual clock reaches the limit.
class Session::TimeLimit : public platform::TimedDevice {
 public:
  explicit TimeLimit(platform::Tick limit) : limit_(limit) {}
  platform::Tick NextEvent() const override { return limit_; }
  void AdvanceTo(platform::Tick now) override {
    if (now >= limit_) throw platform::Terminated{EXIT_MACHINE_STOPPED};
  }

 private:
  platform::Tick limit_;
};

Session::Session(platform::Machine& machine, const HostOptions& options, platform::PcDevices devices)
    : machine_(machine), options_(options), devices_(devices), pacer_(!options.FilesOnly()) {
  machine_.host = this;
  if (!options_.wav.empty()) {
    wav_ = std::make_unique<WavWriter>(options_.wav);
    if (!wav_->ok()) std::cerr << "tonvala: " << wav_->error() << "\n";
  }
  if (pacer_.realTime()) {
    keys_ = std::make_unique<TerminalKeys>();
    if (options_.audio) {
      audio_ = std::make_unique<AudioOut>();
      if (!audio_->available()) {
        std::cerr << "tonvala: no audio device (" << audio_->problem() << "); playing silently\n";
        audio_.reset();
      }
    }
    if (audio_) pacer_.SetClock([this] { return audio_->Clock(); });
  }
  if (options_.timeLimit) {
    timeLimit_ = std::make_unique<TimeLimit>(platform::SecondsToTicks(*options_.timeLimit));
    machine_.clock.Add(timeLimit_.get());
  }
}

Session::~Session() {
  if (timeLimit_) machine_.clock.Remove(timeLimit_.get());
  machine_.host = nullptr;
}

void Session::VideoModeWillChange(std::uint8_t oldMode, std::uint8_t /*newMode*/) {
  // The text dump is the text screen as it stood before the mode went.
  if (oldMode <= 3 || oldMode == 7) dumpSnapshot_ = TextScreen::Capture(machine_.video);
}

void Session::VideoModeChanged(std::uint8_t /*mode*/) {
  restored_ = true;
  terminal_.MarkDirty();
}

void Session::ScreenChanged() {
  restored_ = false;
  terminal_.MarkDirty();
}

bool Session::PollHostKeys() {
  if (!keys_ || !devices_.keyboard) return false;
  const std::vector<std::string> keys = keys_->Poll();
  for (const std::string& k : keys) devices_.keyboard->TypeKey(k);
  return !keys.empty();
}

platform::Tick Session::Idle(platform::Tick now, platform::Tick target) {
  terminal_.MaybeRefresh(TextScreen::Capture(machine_.video), machine_.video.IsTextMode());
  return pacer_.Idle(now, target, [this] { return PollHostKeys(); });
}

void Session::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (wav_) wav_->Write(bytes, channels, framesPerSecond);
  if (audio_) audio_->Play(bytes, channels, framesPerSecond);
}

int Session::Run(const std::function<void()>& program) {
  int code = 0;
  try {
    program();
  } catch (const platform::Terminated& t) {
    code = t.code;
  } catch (const NothingLeftToHappen&) {
    std::cerr << "tonvala: the machine waits for something that can never happen; the run ends\n";
    code = EXIT_MACHINE_STOPPED;
  }
  Finish(code);
  return code;
}

void Session::Finish(int code) {
  const TextScreen now = TextScreen::Capture(machine_.video);
  const bool textMode = machine_.video.IsTextMode();
  if (!options_.textDump.empty()) {
    const TextScreen dump = dumpSnapshot_ ? *dumpSnapshot_ : (textMode ? now : TextScreen::Blank());
    std::ofstream out(options_.textDump, std::ios::binary | std::ios::trunc);
    out << dump.ToUtf8();
    if (!out) std::cerr << "tonvala: cannot write the text dump to " << options_.textDump << "\n";
  }
  terminal_.Finish(now, textMode, restored_);
  keys_.reset();
  if (wav_) {
    wav_->Close();
    if (!wav_->ok()) std::cerr << "tonvala: " << wav_->error() << "\n";
  }
  if (audio_) audio_->Drain();
  if (!options_.report.empty()) WriteReport(code);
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
  for (const auto& device : machine_.devices()) device->Report(lines);
  std::ofstream out(options_.report, std::ios::trunc);
  for (const auto& [key, value] : lines) out << key << "=" << value << "\n";
  if (!out) std::cerr << "tonvala: cannot write the report to " << options_.report << "\n";
}

}  // namespace host
