// What the user saw last when a run ends. The exit sequence sets the saved
// video mode back, which clears the screen; what was on it just before is
// what counts. The screenshot and text files take their content from here,
// and so does a host that shows the last picture itself.
#pragma once
#include <functional>
#include <optional>

#include "host/run/run_output.h"
#include "host/screen/screen_image.h"
#include "host/screen/text_screen.h"
#include "platform/machine.h"

namespace host {

// The picture: the one from just before the saved mode came back at exit,
// or the screen as it stands at the end.
class ExitPicture : public RunOutput {
 public:
  using Take = std::function<void(const ScreenImage&)>;
  ExitPicture(platform::Machine& machine, Take take) : machine_(machine), take_(std::move(take)) {}
  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void Finish(const RunEnd& end) override;

 private:
  platform::Machine& machine_;
  Take take_;
  std::optional<ScreenImage> beforeModeChange_;
};

// The text screen: as it stood just before the program left the text mode,
// or as it stands at the end (blank when the end finds a graphic screen).
class ExitText : public RunOutput {
 public:
  using Take = std::function<void(const TextScreen&)>;
  ExitText(platform::Machine& machine, Take take) : machine_(machine), take_(std::move(take)) {}
  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void Finish(const RunEnd& end) override;

 private:
  platform::Machine& machine_;
  Take take_;
  TextScreenAtExit atExit_;
};

}  // namespace host
