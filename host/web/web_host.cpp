#include "host/web/web_host.h"

#include <algorithm>

#include "host/options.h"
#include "host/web/page_bridge.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "replay/sequencer.h"

namespace host::web {

namespace {
// How far the machine may run ahead of the page's clock: a little more than
// one block of the card, so the audio never runs dry, and little enough
// that a key acts at once.
constexpr double LEAD_SECONDS = 0.1;
// A paced machine waits in steps this long, so that keys get through.
constexpr int STEP_MS = 4;
constexpr double PICTURE_MS = 1000.0 / 60;
constexpr double STATUS_MS = 250;
// A free-running machine hands the page its event loop this often.
constexpr double FREE_RUN_SLICE_MS = 100;
}  // namespace

// Ends the run at a virtual time, with the screen as it stands then.
class WebHost::StopAt : public platform::TimedDevice {
 public:
  explicit StopAt(platform::Tick at) : at_(at) {}
  platform::Tick NextEvent() const override { return at_; }
  void AdvanceTo(platform::Tick now) override {
    if (now >= at_) throw platform::Terminated{EXIT_MACHINE_STOPPED};
  }

 private:
  platform::Tick at_;
};

WebHost::WebHost(platform::Machine& machine, platform::PcDevices devices, const RunLimits& limits)
    : machine_(machine), devices_(devices), limits_(limits) {
  machine_.host = this;
  if (limits_.secondsLimit > 0) {
    stopAt_ = std::make_unique<StopAt>(platform::SecondsToTicks(limits_.secondsLimit));
    machine_.clock.Add(stopAt_.get());
  }
}

WebHost::~WebHost() {
  if (stopAt_) machine_.clock.Remove(stopAt_.get());
  machine_.host = nullptr;
}

void WebHost::VideoModeWillChange(std::uint8_t oldMode, std::uint8_t /*newMode*/) {
  if (oldMode <= 3 || oldMode == 7) textBeforeModeChange_ = TextScreen::Capture(machine_.video);
  modeChangeImage_ = CaptureScreen(machine_);
}

void WebHost::VideoModeChanged(std::uint8_t /*mode*/) {
  restored_ = true;
  screenDirty_ = true;
}

void WebHost::ScreenChanged() {
  restored_ = false;
  screenDirty_ = true;
}

platform::Tick WebHost::Idle(platform::Tick now, platform::Tick target) {
  if (PageWantsStop()) throw platform::Terminated{EXIT_MACHINE_STOPPED};
  return limits_.paced ? PacedIdle(now, target) : FreeIdle(target);
}

platform::Tick WebHost::HostNow() const {
  return static_cast<platform::Tick>((PageSeconds() + LEAD_SECONDS) * static_cast<double>(platform::PIT_HZ));
}

platform::Tick WebHost::PacedIdle(platform::Tick now, platform::Tick target) {
  FlushAudio();
  MaybeShowScreen();
  while (true) {
    if (PassKeys()) return std::max(now, std::min(target, HostNow()));
    if (target != platform::NEVER && HostNow() >= target) return target;
    PageYield(STEP_MS);
    if (PageWantsStop()) throw platform::Terminated{EXIT_MACHINE_STOPPED};
    MaybeShowScreen();
    if (target == platform::NEVER) return std::max(now, HostNow());
  }
}

platform::Tick WebHost::FreeIdle(platform::Tick target) {
  if (target == platform::NEVER) throw platform::Terminated{EXIT_MACHINE_STOPPED};
  // Handing the page its loop now and then keeps it responsive; virtual
  // time does not see it.
  if (PageNowMs() >= nextYieldMs_) {
    PageYield(0);
    nextYieldMs_ = PageNowMs() + FREE_RUN_SLICE_MS;
  }
  return target;
}

bool WebHost::PassKeys() {
  std::string key;
  bool typed = false;
  while (PageNextKey(key)) {
    if (devices_.keyboard) devices_.keyboard->TypeKey(key);
    typed = true;
  }
  return typed;
}

void WebHost::AudioPlayed(std::span<const std::uint8_t> bytes, int channels, double framesPerSecond) {
  if (!limits_.paced) {
    recorded_.insert(recorded_.end(), bytes.begin(), bytes.end());
    const std::uint64_t limit = limits_.frameLimit * static_cast<std::uint64_t>(channels);
    if (limits_.frameLimit && recorded_.size() >= limit) {
      recorded_.resize(limit);
      throw platform::Terminated{EXIT_MACHINE_STOPPED};
    }
    return;
  }
  if (channels != pendingChannels_ || framesPerSecond != pendingRate_) FlushAudio();
  pendingChannels_ = channels;
  pendingRate_ = framesPerSecond;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void WebHost::FlushAudio() {
  if (pending_.empty()) return;
  PagePlay(pending_.data(), pending_.size(), pendingChannels_, pendingRate_);
  pending_.clear();
}

void WebHost::MaybeShowScreen() {
  const double nowMs = PageNowMs();
  if (nowMs >= nextStatusMs_) {
    nextStatusMs_ = nowMs + STATUS_MS;
    PageStatus(platform::TicksToSeconds(machine_.clock.now()), SongPosition.orderIndex);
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

void WebHost::Show(const ScreenImage& image) {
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

RunResult WebHost::Run(const std::function<void()>& program) {
  RunResult result;
  try {
    program();
  } catch (const platform::Terminated& t) {
    result.exitCode = t.code;
  }
  Finish(result);
  return result;
}

void WebHost::Finish(RunResult& result) {
  FlushAudio();
  const bool textMode = machine_.video.IsTextMode();
  const TextScreen now = TextScreen::Capture(machine_.video);
  // The exit sequence sets the saved mode back, which clears the screen:
  // what the user saw last is the picture from just before.
  const bool restoredAtExit = restored_ && textMode && modeChangeImage_;
  result.screen = restoredAtExit ? *modeChangeImage_ : CaptureScreen(machine_);
  result.text = (textBeforeModeChange_ ? *textBeforeModeChange_ : (textMode ? now : TextScreen::Blank())).ToUtf8();
  result.audio = std::move(recorded_);
  Show(result.screen);
  PageStatus(platform::TicksToSeconds(machine_.clock.now()), SongPosition.orderIndex);
}

}  // namespace host::web
