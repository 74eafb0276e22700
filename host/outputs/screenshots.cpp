/*
 * Takes pictures of the screen at the end of a run or at set virtual times, and writes them
 * through one PNG library. Both classes check that library while they are built, which leaves it
 * null when it cannot write. Each failure is said on standard error and kept in a flag.
 */
#include "host/outputs/screenshots.h"

#include <algorithm>
#include <iostream>

#include "host/outputs/png_writer.h"

namespace host {

namespace {
void SayCannotWrite(const std::string& path, const std::string& why) {
  std::cerr << "tonvala: cannot write " << path << ": " << why << "\n";
}

// False, said in one line, when the picture could not be written.
bool WriteScreenshot(const std::string& path, const ScreenImage& image, const PictureFileLibrary& library) {
  const std::string error = WritePng(path, image, library);
  if (!error.empty()) SayCannotWrite(path, error);
  return error.empty();
}

// The library when it can write pictures; null, said for `path`, when not.
const PictureFileLibrary* Writer(const PictureFileLibrary* library, const std::string& path) {
  const std::string refusal = PngRefusal(library);
  if (refusal.empty()) return library;
  SayCannotWrite(path, refusal);
  return nullptr;
}

// Pairs compare by tick, then by file name: shots at 2.0 and 0.5 seconds come out as 0.5, 2.0.
std::vector<std::pair<platform::Tick, std::string>> InTimeOrder(
    const std::vector<std::pair<double, std::string>>& shots) {
  std::vector<std::pair<platform::Tick, std::string>> ordered;
  for (const auto& [seconds, file] : shots) ordered.emplace_back(platform::SecondsToTicks(seconds), file);
  std::sort(ordered.begin(), ordered.end());
  return ordered;
}
}  // namespace

// The base receives this callback before library_ and failed_ are set up, so it must not run
// during construction.
ExitScreenshot::ExitScreenshot(platform::Machine& machine, std::string path, const PictureFileLibrary* library)
    : ExitPicture(machine,
                  [this, path](const ScreenImage& image) {
                    if (library_) failed_ = !WriteScreenshot(path, image, *library_);
                  }),
      library_(Writer(library, path)) {}

// Members are set up in the header's order, so shots_ is sorted before timer_ reads its first
// time. With no shots the timer gets NEVER.
TimedScreenshots::TimedScreenshots(platform::Machine& machine,
                                   const std::vector<std::pair<double, std::string>>& shots,
                                   const PictureFileLibrary* library)
    : machine_(machine),
      library_(shots.empty() ? library : Writer(library, shots.front().second)),
      shots_(InTimeOrder(shots)),
      timer_(machine.clock, shots_.empty() ? platform::NEVER : shots_.front().first, [this](platform::Tick) {
        return TakeNext();
      }) {}

// Takes the shot that is due and returns the next one's time: with ticks 100 and 250, the first
// call returns 250, the second NEVER. A failure is kept, and later shots are still tried.
platform::Tick TimedScreenshots::TakeNext() {
  if (!library_ || !WriteScreenshot(shots_[next_].second, CaptureScreen(machine_), *library_)) failed_ = true;
  ++next_;
  return next_ < shots_.size() ? shots_[next_].first : platform::NEVER;
}

}  // namespace host
