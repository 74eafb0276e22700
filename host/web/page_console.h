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
#include "host/web/page_picture.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace host::web {

class PageConsole : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  // `picture` is what the page shows, kept from run to run.
  PageConsole(platform::Machine& machine, platform::KeyboardController* keyboard, bool paced, PlayWindow& play,
              PagePicture& picture);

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
  void ShowStatus();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  PlayWindow& play_;
  PagePicture& picture_;
  Pacer pacer_;
  std::function<void()> beforeWaiting_;
  ScreenImage frame_;
  platform::Vga::Shown frameMadeFrom_;
  ScreenWatch watch_;
  bool silent_ = false;
  double nextPictureMs_ = 0;
  double nextStatusMs_ = 0;
  double nextYieldMs_;
};

}  // namespace host::web
