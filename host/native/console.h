// The user's side of a native run: the text screen in the terminal, the
// graphic screen in a window, keys from both, the stop signals, and the
// pacing by the host clock. Finished with the run: the window closed, the
// terminal given back.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "host/native/terminal.h"
#include "host/native/terminal_keys.h"
#include "host/native/window.h"
#include "host/options.h"
#include "host/pacer.h"
#include "host/run_output.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace host {

class Console : public RunOutput, public Pacing {
 public:
  // `keyboard` receives the typed keys; null in a machine without one.
  Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard);

  bool realTime() const { return pacer_.realTime(); }
  // Paces by this clock (the sound device's) instead of the wall clock.
  void FollowClock(std::function<platform::Tick()> clock) { pacer_.SetClock(std::move(clock)); }
  // Called with true when the run is suspended (Ctrl-Z) and false when it goes on.
  void HoldSoundWith(std::function<void(bool)> hold) { holdSound_ = std::move(hold); }

  void VideoModeWillChange(std::uint8_t oldMode, std::uint8_t newMode) override;
  void VideoModeChanged(std::uint8_t mode) override;
  void ScreenChanged() override;
  void Finish(const RunEnd& end) override;
  platform::Tick Idle(platform::Tick now, platform::Tick target) override;

 private:
  void ShowScreen();
  bool PollHostKeys();
  void SuspendUntilContinued();
  void TakeTerminalBack();

  platform::Machine& machine_;
  platform::KeyboardController* keyboard_;
  bool windowWanted_;
  Terminal terminal_;
  TextScreenAtExit atExit_;
  std::unique_ptr<TerminalKeys> keys_;
  Pacer pacer_;
  std::unique_ptr<Window> window_;
  bool windowTried_ = false;
  std::uint64_t shownVgaChange_ = ~std::uint64_t{0};
  std::function<void(bool)> holdSound_;
  bool terminalAside_ = false;  // suspended and continued, but not yet in the foreground
};

}  // namespace host
