#include "host/native/console.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/native/signals.h"
#include "host/screen_image.h"
#include "host/text_screen.h"
#include "platform/vga.h"

namespace host {

Console::Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard)
    : machine_(machine), keyboard_(keyboard), windowWanted_(options.window), pacer_(!options.FilesOnly()) {
  if (pacer_.realTime()) keys_ = std::make_unique<TerminalKeys>();
}

void Console::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  atExit_.ModeWillChange(machine_.video);
}

void Console::VideoModeChanged(std::uint8_t /*mode*/) {
  terminal_.MarkDirty();
  // The window opens with the first graphic screen, and only once.
  if (machine_.video.IsTextMode() || !pacer_.realTime() || !windowWanted_ || windowTried_) return;
  windowTried_ = true;
  window_ = std::make_unique<Window>();
  if (!window_->available()) {
    std::cerr << "tonvala: no display for the window (" << window_->problem() << "); going on without it\n";
    window_.reset();
  }
}

void Console::ScreenChanged() { terminal_.MarkDirty(); }

void Console::ShowScreen() {
  // Only a terminal that shows the screen needs a copy of it.
  if (terminal_.active()) terminal_.MaybeRefresh(TextScreen::Capture(machine_.video), machine_.video.IsTextMode());
  if (!window_ || !window_->DueForRefresh()) return;
  const platform::Vga* vga = platform::FindVga(machine_);
  const std::uint64_t change = vga ? vga->changeCount() : 0;
  if (change == shownVgaChange_) return;
  shownVgaChange_ = change;
  window_->Show(CaptureScreen(machine_));
}

bool Console::PollHostKeys() {
  if (PendingStopSignal()) return true;
  if (!keyboard_) return false;
  std::vector<std::string> keys;
  if (keys_) keys = keys_->Poll();
  if (window_) {
    const std::vector<std::string> typed = window_->Poll();
    keys.insert(keys.end(), typed.begin(), typed.end());
  }
  for (const std::string& k : keys) keyboard_->TypeKey(k);
  return !keys.empty();
}

// Ctrl-Z: the terminal as the shell wants it, the sound held, the clock
// stopped; then the process stops until the shell continues it.
void Console::SuspendUntilContinued() {
  if (holdSound_) holdSound_(true);
  pacer_.Suspend();
  keys_.reset();
  terminal_.Leave();
  StopUntilContinued();
  pacer_.Resume();
  if (holdSound_) holdSound_(false);
  terminalAside_ = true;
}

// Raw keys and the screen again once the run is back in the foreground
// (after "bg" it waits, since a background job may not take the terminal).
void Console::TakeTerminalBack() {
  if (!terminalAside_) return;
  if (isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  terminalAside_ = false;
  if (pacer_.realTime()) keys_ = std::make_unique<TerminalKeys>();
  terminal_.MarkDirty();
}

platform::Tick Console::Idle(platform::Tick now, platform::Tick target) {
  if (TakeSuspendRequest()) SuspendUntilContinued();
  TakeTerminalBack();
  ShowScreen();
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  const platform::Tick reached = pacer_.Idle(now, target, [this] { return PollHostKeys(); });
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  return reached;
}

void Console::Finish(const RunEnd& end) {
  window_.reset();
  terminal_.Finish(TextScreen::Capture(machine_.video), machine_.video.IsTextMode(), end.modeRestored);
  terminal_.WriteLines(atExit_.Take(machine_.video));
  keys_.reset();
}

}  // namespace host
