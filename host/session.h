// The host side of one run: it links the machine to the terminal, the files
// and the host clock, and finishes everything when the program ends.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/audio_out.h"
#include "host/options.h"
#include "host/pacer.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "host/text_screen.h"
#include "host/video_recorder.h"
#include "host/wav_writer.h"
#include "host/window.h"
#include "platform/machine.h"

namespace host {

class Session : public platform::HostLink {
 public:
  Session(platform::Machine& machine, const HostOptions& options, platform::PcDevices devices);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;

  // Runs `program` on the machine and finishes the host side: the text
  // dump, the terminal, the report. Returns the process exit status.
  int Run(const std::function<void()>& program);

 private:
  class TimeLimit;
  class ScreenshotTimer;
  int Finish(int code);
  void WriteReport(int code) const;

  bool PollHostKeys();

  platform::Machine& machine_;
  HostOptions options_;
  platform::PcDevices devices_;
  Terminal terminal_;
  std::unique_ptr<TerminalKeys> keys_;
  std::unique_ptr<AudioOut> audio_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<VideoRecorder> video_;
  Pacer pacer_;
  std::unique_ptr<TimeLimit> timeLimit_;
  std::unique_ptr<ScreenshotTimer> screenshots_;
  std::unique_ptr<Window> window_;
  bool windowTried_ = false;
  std::uint64_t shownVgaChange_ = ~std::uint64_t{0};
  std::optional<ScreenImage> modeChangeImage_;
  std::optional<TextScreen> dumpSnapshot_;
  bool restored_ = false;
};

}  // namespace host
