#include "host/native/console.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "host/native/libraries.h"
#include "host/native/signals.h"
#include "host/screen/screen_image.h"
#include "host/run/song_course.h"
#include "host/screen/text_screen.h"
#include "platform/vga.h"

namespace host {

namespace {
constexpr double JUMP_SECONDS = 10;
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(200);
constexpr auto PAUSE_POLL = std::chrono::milliseconds(20);
}  // namespace

Console::Console(platform::Machine& machine, const HostOptions& options, platform::KeyboardController* keyboard,
                 LiveDevices& live, PlayWindow& play, SongStatus status)
    : machine_(machine), keyboard_(keyboard), windowWanted_(options.window), live_(live), play_(play),
      status_(std::move(status)) {
  // A new machine starts its clock at 0 while the host's clock goes on.
  live_.pacer.Release(0);
}

void Console::OpenWindow() {
  live_.windowTried = true;
  std::string problem;
  live_.window = OpenScreenWindow(problem);
  if (!live_.window) std::cerr << "tonvala: no display for the window (" << problem << "); going on without it\n";
  if (live_.window && live_.audio) live_.audio->KeepShort();
}

void Console::VideoModeWillChange(std::uint8_t /*oldMode*/, std::uint8_t /*newMode*/) {
  atExit_.ModeWillChange(machine_.video);
}

void Console::VideoModeChanged(std::uint8_t /*mode*/) {
  terminal_.MarkDirty();
  // The window opens with the first graphic screen, and only once.
  if (machine_.video.IsTextMode() || !realTime() || !windowWanted_ || live_.windowTried) return;
  OpenWindow();
}

void Console::ScreenChanged() { terminal_.MarkDirty(); }

void Console::ShowScreen() {
  // Only a terminal about to redraw needs a copy of the screen.
  if (terminal_.DueForRefresh()) terminal_.Show(TextScreen::Capture(machine_.video), machine_.video.IsTextMode());
  ShowStatus(false);
  ScreenWindow* window = live_.window.get();
  if (!window || !window->DueForRefresh()) return;
  const platform::Vga* vga = platform::FindVga(machine_);
  const std::uint64_t change = vga ? vga->changeCount() : 0;
  if (change == shownVgaChange_) return;
  shownVgaChange_ = change;
  CaptureScreen(machine_, frame_, frameMadeFrom_);
  window->Show(frame_);
}

// Elapsed and total time, where the song stands, and the keys.
std::string Console::StatusText() const {
  std::string total = status_.totalSeconds > 0 ? ClockText(status_.totalSeconds) : "?";
  if (status_.loops) total += " (repeats)";
  char position[48] = "";
  if (status_.position) {
    const auto [order, row] = status_.position();
    std::snprintf(position, sizeof position, "  pos %02x row %02x", order, row);
  }
  std::string text = " " + ClockText(play_.Seconds()) + " / " + total + position;
  if (!status_.note.empty()) text += "  " + status_.note;
  text += paused_ ? "  PAUSED" : "";
  if (live_.audio && !live_.audio->Trouble().empty()) text += "  " + live_.audio->Trouble();
  text += "  Space pause  Right +10s  +/- pattern  Enter ";
  text += status_.playlist ? "next  Esc end list" : "stop  Esc stop";
  return text;
}

void Console::ShowStatus(bool now) {
  if (!realTime()) return;
  const auto clock = std::chrono::steady_clock::now();
  if (!now && clock - statusShown_ < STATUS_INTERVAL) return;
  statusShown_ = clock;
  // The terminal may have been cleared meanwhile: the line is drawn every time.
  terminal_.ShowStatus(StatusText());
  const std::string title = status_.name + " - " + ClockText(play_.Seconds()) + " / " +
                            (status_.totalSeconds > 0 ? ClockText(status_.totalSeconds) : "?");
  if (live_.window && title != shownTitle_) live_.window->SetTitle(title);
  shownTitle_ = title;
}

// Space and the right arrow belong to the host; the program never sees them.
bool Console::TakeHostKey(const std::string& key) {
  if (key == " " || key == "space") {
    paused_ = !paused_;
    return true;
  }
  if (key == "right") {
    if (!paused_) play_.SkipAhead(JUMP_SECONDS);
    if (!paused_ && live_.audio) live_.audio->Answer();
    return true;
  }
  return false;
}

bool Console::PollHostKeys() {
  if (PendingStopSignal()) return true;
  std::vector<std::string> keys;
  if (live_.keys) keys = live_.keys->Poll();
  if (live_.window) {
    const std::vector<std::string> typed = live_.window->Poll();
    keys.insert(keys.end(), typed.begin(), typed.end());
  }
  bool typed = false;
  for (const std::string& k : keys) {
    if (TakeHostKey(k)) continue;
    // Any key for the program ends a pause, so that Esc acts at once.
    paused_ = false;
    if (keyboard_) keyboard_->TypeKey(k);
    if (live_.audio) live_.audio->Answer();
    typed = true;
  }
  return typed || paused_ || play_.Silent();
}

// The machine stands still: no time passes for it, the sound device rests.
void Console::WaitWhilePaused(platform::Tick now) {
  live_.pacer.Hold(now);
  if (live_.audio) live_.audio->Pause(true);
  ShowStatus(true);
  while (paused_) {
    std::this_thread::sleep_for(PAUSE_POLL);
    if (PendingStopSignal()) break;
    if (TakeSuspendRequest()) SuspendUntilContinued(now);
    TakeTerminalBack();
    PollHostKeys();
    ShowScreen();  // the screen comes back after fg while still paused
  }
  if (live_.audio) live_.audio->Pause(false);
  live_.pacer.Release(now);
  ShowStatus(true);
}

// Straight to the next event, as in a run that only writes files; the host's
// clock is told about the jump once the stretch is over.
platform::Tick Console::RunSilently(platform::Tick now, platform::Tick target) {
  if (!silent_) live_.pacer.Hold(now);
  silent_ = true;
  if (target == platform::NEVER) throw NothingLeftToHappen{};
  return target;
}

// Ctrl-Z: the terminal as the shell wants it, the sound held, the clock
// stopped; then the process stops until the shell continues it. A pause or
// a silent stretch already holds the clock and keeps holding it afterwards.
void Console::SuspendUntilContinued(platform::Tick now) {
  const bool holdHere = !paused_ && !silent_;
  if (live_.audio) live_.audio->Pause(true);
  if (holdHere) live_.pacer.Hold(now);
  live_.keys.reset();
  terminal_.Leave();
  StopUntilContinued();
  if (holdHere) live_.pacer.Release(now);
  if (live_.audio && !paused_) live_.audio->Pause(false);
  live_.terminalAside = true;
}

// Raw keys and the screen again once the run is back in the foreground
// (after "bg" it waits, since a background job may not take the terminal).
void Console::TakeTerminalBack() {
  if (!live_.terminalAside) return;
  if (isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  live_.terminalAside = false;
  if (realTime()) live_.keys = std::make_unique<TerminalKeys>();
  terminal_.MarkDirty();
}

platform::Tick Console::Idle(platform::Tick now, platform::Tick target) {
  if (TakeSuspendRequest()) SuspendUntilContinued(now);
  TakeTerminalBack();
  ShowScreen();
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  if (realTime() && play_.Silent()) return RunSilently(now, target);
  if (silent_) {
    silent_ = false;
    live_.pacer.Release(now);
  }
  const platform::Tick reached = live_.pacer.Idle(now, target, [this] { return PollHostKeys(); });
  if (paused_) WaitWhilePaused(reached);
  if (const int sig = PendingStopSignal()) throw platform::Terminated{128 + sig};
  return reached;
}

void Console::Finish(const RunEnd& end) {
  live_.pacer.Hold(machine_.clock.now());
  terminal_.Finish(TextScreen::Capture(machine_.video), machine_.video.IsTextMode(), end.modeRestored);
  terminal_.WriteLines(atExit_.Take(machine_.video));
}

}  // namespace host
