// The user's side of a native run: the text screen in the terminal with a
// status line below it, the graphic screen in a window, keys from both, the
// host's own keys (Space pauses, the right arrow jumps ahead), the stop
// signals, Ctrl-Z, and the pacing by the host clock. Finished with the run: the
// terminal given back; the window and the keys stay with the live devices.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/native/live_devices.h"
#include "host/native/terminal.h"
#include "host/run/options.h"
#include "host/run/pacer.h"
#include "host/run/play_window.h"
#include "host/run/run_output.h"
#include "host/screen/screen_image.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

class Console : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard,
          LiveDevices& live, PlayWindow& play, SongStatus status);

  bool realTime() const { return live_.pacer.realTime(); }

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  void Finish(const RunEnd& end) override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

 private:
  void OpenWindow();
  void ShowScreen();
  void ShowStatus(bool now);
  std::string StatusText() const;
  bool PollHostKeys();
  bool TakeHostKey(const std::string& key);
  void WaitWhilePaused(platform::Tick now);
  platform::Tick RunSilently(platform::Tick now, platform::Tick target);
  void SuspendUntilContinued(platform::Tick now);
  void TakeTerminalBack();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  bool windowWanted_;
  LiveDevices& live_;
  PlayWindow& play_;
  SongStatus status_;
  Terminal terminal_;
  TextScreenAtExit atExit_;
  bool paused_ = false;
  bool silent_ = false;  // the machine runs ahead at full speed, unheard
  std::uint64_t shownVgaChange_ = ~std::uint64_t{0};
  ScreenImage frame_;  // the window's picture, captured anew into the same storage
  platform::Vga::Shown frameMadeFrom_;  // and what it was made from
  std::string shownTitle_;
  std::chrono::steady_clock::time_point statusShown_{};
};

}  // namespace host
