#include "host/outputs/screenshots.h"

#include <algorithm>
#include <iostream>

#include "host/outputs/png_writer.h"

namespace host {

namespace {
// False, said in one line, when the picture could not be written.
bool WriteScreenshot(const std::string& path, const ScreenImage& image) {
  const std::string error = WritePng(path, image);
  if (!error.empty()) std::cerr << "tonvala: cannot write " << path << ": " << error << "\n";
  return error.empty();
}

std::vector<std::pair<platform::Tick, std::string>> InTimeOrder(
    const std::vector<std::pair<double, std::string>>& shots) {
  std::vector<std::pair<platform::Tick, std::string>> ordered;
  for (const auto& [seconds, file] : shots) ordered.emplace_back(platform::SecondsToTicks(seconds), file);
  std::sort(ordered.begin(), ordered.end());
  return ordered;
}
}  // namespace

ExitScreenshot::ExitScreenshot(platform::Machine& machine, std::string path)
    : ExitPicture(machine, [this, path = std::move(path)](const ScreenImage& image) {
        failed_ = !WriteScreenshot(path, image);
      }) {}

TimedScreenshots::TimedScreenshots(platform::Machine& machine,
                                   const std::vector<std::pair<double, std::string>>& shots)
    : machine_(machine),
      shots_(InTimeOrder(shots)),
      timer_(machine.clock, shots_.empty() ? platform::NEVER : shots_.front().first, [this](platform::Tick) {
        return TakeNext();
      }) {}

platform::Tick TimedScreenshots::TakeNext() {
  if (!WriteScreenshot(shots_[next_].second, CaptureScreen(machine_))) failed_ = true;
  ++next_;
  return next_ < shots_.size() ? shots_[next_].first : platform::NEVER;
}

}  // namespace host
