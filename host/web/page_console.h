// The user's side of a run in the page: keys from the page, pictures of the
// screen and where the song stands to it, and the pacing by the page's
// clock. Free-running (rendering for tests and files) it only hands the
// page its event loop now and then; so does a paced run while it goes
// silently to where the song is to be heard from.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/run/pacer.h"
#include "host/run/play_window.h"
#include "host/run/run_output.h"
#include "host/screen/screen_image.h"
#include "host/screen/screen_watch.h"
#include "host/web/page_bridge.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace host::web {

class PageConsole : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  PageConsole(platform::Machine& machine, platform::KeyboardController* keyboard, bool paced, PlayWindow& play);

  // Runs before each paced wait (the sound so far goes to the page first).
  void BeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }
  // The picture the run leaves, and where the song stands at its end.
  void ShowLast(const ScreenImage& image);

  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

 private:
  platform::Tick RunSilently(platform::Tick target);
  void WaitForPage(std::chrono::nanoseconds step);
  void YieldNowAndThen();
  bool PassKeys();
  void MaybeShowScreen();
  void Show();
  void Show(const ScreenImage& image, const std::vector<int>* rows);
  void ShowStatus();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  PlayWindow& play_;
  Pacer pacer_;
  std::function<void()> beforeWaiting_;
  ScreenImage frame_;
  platform::Vga::Shown frameMadeFrom_;
  std::vector<std::uint32_t> shown_;  // the picture the page shows, 0x00RRGGBB
  std::vector<std::uint32_t> rgba_;   // the same as R, G, B, A bytes, which the page draws from
  std::vector<ScreenRect> changed_;
  std::vector<int> everyRow_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  ScreenWatch watch_;
  bool silent_ = false;
  double nextPictureMs_ = 0;
  double nextStatusMs_ = 0;
  double nextYieldMs_ = 0;
};

}  // namespace host::web
