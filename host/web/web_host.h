// The page as the machine's host: keys from the page, sound and pictures to
// it, and the page's clock for pacing. One WebHost lives for one run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/screen_image.h"
#include "host/text_screen.h"
#include "platform/machine.h"
#include "platform/pc_setup.h"

namespace host::web {

struct RunLimits {
  // Paced by the page's clock (playing for a listener), or free-running
  // (rendering as fast as the machine goes, for tests).
  bool paced = true;
  std::uint64_t frameLimit = 0;  // stop after this many frames of the card; 0: no limit
  double secondsLimit = 0;       // stop at this virtual time; 0: no limit
};

// What a run leaves behind.
struct RunResult {
  int exitCode = 0;
  std::vector<std::uint8_t> audio;  // the card's bytes, free-running runs only
  ScreenImage screen;               // the picture the screen showed last
  std::string text;                 // the text screen as the program left it
};

class WebHost : public platform::HostLink {
 public:
  WebHost(platform::Machine& machine, platform::PcDevices devices, const RunLimits& limits);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;
  void AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) override;

  // Runs `program` to its end and collects what it left.
  RunResult Run(const std::function<void()>& program);

 private:
  class StopAt;
  platform::Tick PacedIdle(platform::Tick now, platform::Tick target);
  platform::Tick FreeIdle(platform::Tick target);
  platform::Tick HostNow() const;
  bool PassKeys();
  void FlushAudio();
  void MaybeShowScreen();
  void Show(const ScreenImage& image);
  void Finish(RunResult& result);

  platform::Machine& machine_;
  platform::PcDevices devices_;
  RunLimits limits_;
  std::unique_ptr<StopAt> stopAt_;
  std::vector<std::uint8_t> pending_;   // played, not yet handed to the page
  int pendingChannels_ = 2;
  double pendingRate_ = 0;
  std::vector<std::uint8_t> recorded_;  // free-running: everything the card played
  std::vector<std::uint8_t> rgba_;
  bool screenDirty_ = true;
  std::uint64_t shownVgaChange_ = ~std::uint64_t{0};
  double nextPictureMs_ = 0;
  double nextStatusMs_ = 0;
  double nextYieldMs_ = 0;
  std::optional<ScreenImage> modeChangeImage_;
  std::optional<TextScreen> textBeforeModeChange_;
  bool restored_ = false;
};

}  // namespace host::web
