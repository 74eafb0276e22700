// The user's side of a run in the page: keys from the page, pictures of the
// screen and where the song stands to it, and the pacing by the page's
// clock. Free-running (rendering for tests) it only hands the page its
// event loop now and then.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/run/pacer.h"
#include "host/run/run_output.h"
#include "host/screen/screen_image.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host::web {

class PageConsole : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  PageConsole(platform::Machine& machine, platform::KeyboardController* keyboard, bool paced);

  // Runs before each paced wait (the sound so far goes to the page first).
  void BeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }
  // The picture the run leaves, and where the song stands at its end.
  void ShowLast(const ScreenImage& image);

  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

 private:
  void WaitForPage();
  void YieldNowAndThen();
  bool PassKeys();
  void MaybeShowScreen();
  void Show(const ScreenImage& image);
  void ShowStatus();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  Pacer pacer_;
  std::function<void()> beforeWaiting_;
  std::vector<std::uint8_t> rgba_;
  bool screenDirty_ = true;
  std::uint64_t shownVgaChange_ = ~std::uint64_t{0};
  double nextPictureMs_ = 0;
  double nextStatusMs_ = 0;
  double nextYieldMs_ = 0;
};

}  // namespace host::web
