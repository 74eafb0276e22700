// PNG pictures of the screen: --screenshot at the end of the run,
// --screenshot-at at chosen moments of virtual time.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/run_output.h"
#include "host/screen_image.h"
#include "host/virtual_timer.h"
#include "platform/machine.h"

namespace host {

// The screen as it stood just before the program set its saved video mode
// back at exit, or as it stands at the end.
class ExitScreenshot : public RunOutput {
 public:
  ExitScreenshot(platform::Machine& machine, std::string path) : machine_(machine), path_(std::move(path)) {}
  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void Finish(const RunEnd& end) override;
  bool WriteFailed() const override { return failed_; }

 private:
  platform::Machine& machine_;
  std::string path_;
  std::optional<ScreenImage> beforeModeChange_;
  bool failed_ = false;
};

// The screen at given virtual times, in seconds.
class TimedScreenshots : public RunOutput {
 public:
  TimedScreenshots(platform::Machine& machine, const std::vector<std::pair<double, std::string>>& shots);
  bool WriteFailed() const override { return failed_; }

 private:
  platform::Tick TakeNext();
  platform::Machine& machine_;
  std::vector<std::pair<platform::Tick, std::string>> shots_;  // in time order
  std::size_t next_ = 0;
  bool failed_ = false;
  VirtualTimer timer_;
};

}  // namespace host
