#include "host/web/page_console.h"

#include <algorithm>
#include <string>

#include "host/run/options.h"
#include "platform/clock.h"
#include "host/face/player.h"

namespace host::web {

namespace {
// A paced machine waits at least this long at a time: a little less than
// one block of the card (46-48 ms), so that each wake hands the page about
// one block of sound and one picture, and the page's timers and the call
// stack's unwinding cost little; the machine runs a tenth of a second ahead,
// so the sound goes on meanwhile. A key wakes it at once.
constexpr double SHORTEST_WAIT_MS = 45;
constexpr double PICTURE_MS = 1000.0 / 60;
constexpr double STATUS_MS = 250;
// A free-running machine hands the page its event loop this often: often
// enough that a song playing on the page's other instance meanwhile (while
// a WAV file is made) gets its sound in time.
constexpr double FREE_RUN_SLICE_MS = 25;
// The right arrow jumps this far ahead, as in the native programs.
constexpr double JUMP_SECONDS = 10;

void StopIfThePageWantsIt() {
  if (PageWantsStop()) throw platform::Terminated{EXIT_MACHINE_STOPPED};
}
}  // namespace

PageConsole::PageConsole(platform::Machine& machine, platform::KeyboardController* keyboard, bool paced,
                         PlayWindow& play, PagePicture& picture)
    : machine_(machine),
      keyboard_(keyboard),
      play_(play),
      picture_(picture),
      // The page's clock is what its audio output has played.
      pacer_(paced, [] { return AheadOfHeard(PageSeconds()); },
             [this](std::chrono::nanoseconds step) { WaitForPage(step); }),
      // The page has just handed the machine its turn: the first slice runs whole.
      nextYieldMs_(PageNowMs() + FREE_RUN_SLICE_MS) {}

platform::Tick PageConsole::Idle(platform::Tick now, platform::Tick target) {
  StopIfThePageWantsIt();
  if (!pacer_.realTime()) {
    YieldNowAndThen();
    return RunFree(target);
  }
  if (play_.Silent()) {
    if (!silent_) pacer_.Hold(now);
    silent_ = true;
    return RunSilently(target);
  }
  if (silent_) {
    silent_ = false;
    pacer_.Release(now);
  }
  if (beforeWaiting_) beforeWaiting_();
  MaybeShowScreen();
  return pacer_.Idle(now, target, [this] { return PassKeys(); });
}

// Straight to the next event, as a free run, with the page told now and then
// how far it has gone; the screen waits for the moment to be heard from.
platform::Tick PageConsole::RunSilently(platform::Tick target) {
  if (PageNowMs() >= nextStatusMs_) {
    nextStatusMs_ = PageNowMs() + STATUS_MS;
    ShowStatus();
  }
  YieldNowAndThen();
  return RunFree(target);
}

// The machine cannot block the page: it gives the page its event loop for
// one step, and the page may have asked for the end meanwhile.
void PageConsole::WaitForPage(std::chrono::nanoseconds step) {
  if (PagePaused()) {
    PageWaitForUser();
    StopIfThePageWantsIt();
    return;
  }
  const double ms = std::chrono::duration<double, std::milli>(step).count();
  PageWait(static_cast<int>(std::max(ms, SHORTEST_WAIT_MS)));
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

// Keys for the program go to its keyboard; the right arrow is the host's.
bool PageConsole::PassKeys() {
  std::string key;
  bool typed = false;
  while (PageNextKey(key)) {
    if (key == "right") {
      play_.SkipAhead(JUMP_SECONDS);
    } else if (keyboard_) {
      keyboard_->TypeKey(key);
    }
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
  if (!watch_.Changed(machine_)) return;
  nextPictureMs_ = nowMs + PICTURE_MS;
  Show();
}

void PageConsole::ShowLast(const ScreenImage& image) {
  picture_.Show(image, nullptr);
  ShowStatus();
}

void PageConsole::Show() {
  CaptureScreen(machine_, frame_, frameMadeFrom_);
  picture_.Show(frame_, &frameMadeFrom_.converted);
}

void PageConsole::ShowStatus() { PageStatus(play_.Seconds(), player::Place().order); }

}  // namespace host::web
