// PNG pictures of the screen: --screenshot at the end of the run,
// --screenshot-at at chosen moments of virtual time.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/outputs/png_writer.h"
#include "host/screen/exit_screen.h"
#include "host/run/virtual_timer.h"
#include "platform/machine.h"

namespace host {

// The picture the user saw last (see ExitPicture). Without a PNG writer
// (null, or one that says why it is absent) the run does not start.
class ExitScreenshot : public ExitPicture {
 public:
  ExitScreenshot(platform::Machine& machine, std::string path, const PictureFileLibrary* library);
  bool Ready() const override { return library_ != nullptr; }
  bool WriteFailed() const override { return failed_; }

 private:
  const PictureFileLibrary* library_;
  bool failed_ = false;
};

// The screen at given virtual times, in seconds.
class TimedScreenshots : public RunOutput {
 public:
  TimedScreenshots(platform::Machine& machine, const std::vector<std::pair<double, std::string>>& shots,
                   const PictureFileLibrary* library);
  bool Ready() const override { return library_ != nullptr; }
  bool WriteFailed() const override { return failed_; }

 private:
  platform::Tick TakeNext();
  platform::Machine& machine_;
  const PictureFileLibrary* library_;
  std::vector<std::pair<platform::Tick, std::string>> shots_;  // in time order
  std::size_t next_ = 0;
  bool failed_ = false;
  VirtualTimer timer_;
};

}  // namespace host
