#include "host/web/page_console.h"

#include <string>

#include "host/face/player.h"
#include "host/run/options.h"
#include "host/web/page_bridge.h"
#include "platform/clock.h"
#include "platform/vga.h"

namespace host::web {

namespace {
// A paced machine waits in steps this long, so that keys get through.
constexpr int STEP_MS = 4;
constexpr double PICTURE_MS = 1000.0 / 60;
constexpr double STATUS_MS = 250;
// A free-running machine hands the page its event loop this often.
constexpr double FREE_RUN_SLICE_MS = 100;

void StopIfThePageWantsIt() {
  if (PageWantsStop()) throw platform::Terminated{EXIT_MACHINE_STOPPED};
}
}  // namespace

PageConsole::PageConsole(platform::Machine& machine, platform::KeyboardController* keyboard, bool paced)
    : machine_(machine),
      keyboard_(keyboard),
      // The page's clock is what its audio output has played.
      pacer_(paced, [] { return AheadOfHeard(PageSeconds()); }, [this](std::chrono::nanoseconds) { WaitForPage(); }) {}

void PageConsole::VideoModeChanged(std::uint8_t /*mode*/) { screenDirty_ = true; }

void PageConsole::ScreenChanged() { screenDirty_ = true; }

platform::Tick PageConsole::Idle(platform::Tick now, platform::Tick target) {
  StopIfThePageWantsIt();
  if (!pacer_.realTime()) {
    YieldNowAndThen();
    return RunFree(target);
  }
  if (beforeWaiting_) beforeWaiting_();
  MaybeShowScreen();
  return pacer_.Idle(now, target, [this] { return PassKeys(); });
}

// The machine cannot block the page: it gives the page its event loop for
// one step, and the page may have asked for the end meanwhile.
void PageConsole::WaitForPage() {
  PageYield(STEP_MS);
  StopIfThePageWantsIt();
  MaybeShowScreen();
}

// Handing the page its loop now and then keeps it responsive; virtual time
// does not see it.
void PageConsole::YieldNowAndThen() {
  if (PageNowMs() < nextYieldMs_) return;
  PageYield(0);
  nextYieldMs_ = PageNowMs() + FREE_RUN_SLICE_MS;
}

bool PageConsole::PassKeys() {
  std::string key;
  bool typed = false;
  while (PageNextKey(key)) {
    if (keyboard_) keyboard_->TypeKey(key);
    typed = true;
  }
  return typed;
}

void PageConsole::MaybeShowScreen() {
  const double nowMs = PageNowMs();
  if (nowMs >= nextStatusMs_) {
    nextStatusMs_ = nowMs + STATUS_MS;
    ShowStatus();
  }
  if (nowMs < nextPictureMs_) return;
  const platform::Vga* vga = platform::FindVga(machine_);
  const std::uint64_t change = vga ? vga->changeCount() : 0;
  if (!screenDirty_ && change == shownVgaChange_) return;
  screenDirty_ = false;
  shownVgaChange_ = change;
  nextPictureMs_ = nowMs + PICTURE_MS;
  Show(CaptureScreen(machine_));
}

void PageConsole::ShowLast(const ScreenImage& image) {
  Show(image);
  ShowStatus();
}

void PageConsole::Show(const ScreenImage& image) {
  rgba_.resize(image.pixels.size() * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    rgba_[4 * i] = static_cast<std::uint8_t>(p >> 16);
    rgba_[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba_[4 * i + 2] = static_cast<std::uint8_t>(p);
    rgba_[4 * i + 3] = 0xFF;
  }
  if (image.width > 0) PageShowScreen(rgba_.data(), image.width, image.height);
}

void PageConsole::ShowStatus() {
  PageStatus(platform::TicksToSeconds(machine_.clock.now()), host::player::Place().order);
}

}  // namespace host::web
